#include "cli/campaign_binding.h"

#include <algorithm>
#include <charconv>

namespace tolumbra::cli {

namespace limits = campaign::limits;

namespace {

std::string NumberText(double n) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, n, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::to_string(n);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CLI::Validator WholeIn(std::string_view name, limits::WholeRange range) {
  const std::string refusal = std::string(name) + " takes a whole number from " +
                              std::to_string(range.lowest) + " to " + std::to_string(range.highest);
  const CLI::Range inRange(range.lowest, range.highest);
  return CLI::Validator(
      [refusal, inRange](std::string& text) {
        // CLI11 reads "0x", "0b" and a leading 0 as other bases: only
        // decimal digits reach it, without leading zeros.
        const bool negative = !text.empty() && text.front() == '-';
        const auto digits = text.begin() + (negative ? 1 : 0);
        if (digits == text.end() || !std::all_of(digits, text.end(), IsDigit)) return refusal;
        const auto first = std::find_if(digits, text.end() - 1, [](char c) { return c != '0'; });
        text.erase(digits, first);
        return inRange(text).empty() ? std::string() : refusal;
      },
      "");
}

CLI::Validator NumberIn(std::string_view name, limits::NumberRange range) {
  const std::string refusal = std::string(name) + " takes a number of at least " +
                              NumberText(range.lowest);
  const CLI::Range inRange(range.lowest, range.highest);
  return CLI::Validator(
      [refusal, inRange](std::string& text) {
        // Decimal only: CLI11 would also take "inf", "nan" and "0x1p3".
        for (size_t i = 0; i < text.size(); ++i) {
          const char c = text[i];
          const bool sign = (c == '-' || c == '+') &&
                            (i == 0 ? c == '-' : text[i - 1] == 'e' || text[i - 1] == 'E');
          if (!IsDigit(c) && c != '.' && c != 'e' && c != 'E' && !sign) return refusal;
        }
        return inRange(text).empty() ? std::string() : refusal;
      },
      "");
}

CLI::Validator Reading(std::function<std::optional<std::string>(const std::string&)> read,
                       std::string refusal) {
  return CLI::Validator(
      [read = std::move(read), refusal = std::move(refusal)](std::string& text) {
        std::optional<std::string> value = read(text);
        if (!value) return refusal;
        text = std::move(*value);
        return std::string();
      },
      "");
}

std::string WithDefault(std::string_view help, double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(help) + " (default " + std::string(text, ec == std::errc() ? end : text) + ")";
}

CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& value, std::string help) {
  return app.add_flag(name, value, std::move(help))->disable_flag_override();
}

CLI::Option* AddSeconds(CLI::App& app, const std::string& name,
                        std::optional<std::chrono::steady_clock::duration>& value,
                        limits::NumberRange range, std::string help) {
  return app
      .add_option_function<double>(
          name,
          [&value](double seconds) {
            value = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
          },
          std::move(help))
      ->type_name("SECONDS")
      ->check(NumberIn(name, range));
}

void BindRunArgs(CLI::App& app, RunArgs& run) {
  app.add_option("--batch", run.batch,
                 WithDefault("receivers per SendArrayByApikey call", limits::kDefaultBatch))
      ->type_name("N")
      ->transform(WholeIn("--batch", limits::kBatch));
  app.add_option("--parallel", run.parallel,
                 WithDefault("calls at once, each on its own connection", limits::kDefaultParallel))
      ->type_name("K")
      ->transform(WholeIn("--parallel", limits::kParallel));
  app.add_option("--rate", run.rate, "at most R messages per second (default: no limit)")
      ->type_name("R")
      ->check(NumberIn("--rate", limits::kRate));
  AddSeconds(app, "--give-up-after", run.giveUpAfter, limits::kGiveUpAfterSeconds,
             WithDefault("how long a busy service may refuse every call at one message per call "
                         "before the campaign stops",
                         limits::kDefaultGiveUpAfterSeconds));
}

void BindRetarget(CLI::App& app, std::optional<std::string>& retarget) {
  app.add_option("--retarget", retarget,
                 "move the campaign to the service at URL (recorded in the journal's history)")
      ->type_name("URL");
}

}  // namespace tolumbra::cli
