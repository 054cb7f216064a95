// `campaign settle JOURNAL [--sent LINES|all] [--resend LINES|all]`.

#include "cli/campaign_binding.h"
#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"

namespace tolumbra::cli {

namespace {

// "all" or lines and ranges, read into `lines` as the line is split.
CLI::Option* AddLines(CLI::App& app, const std::string& name,
                      std::optional<campaign::LineSelection>& lines, std::string help) {
  return app
      .add_option_function<std::string>(
          name, [&lines](const std::string& text) { lines = campaign::ReadLineSelection(text); },
          std::move(help))
      ->type_name("LINES|all")
      ->transform(Reading(
          [](const std::string& text) {
            return campaign::ReadLineSelection(text) ? std::optional<std::string>(text)
                                                     : std::nullopt;
          },
          name + " takes 'all' or line numbers and ranges, e.g. 3,7,10-20"));
}

}  // namespace

void Bind(CLI::App& app, SettleArgs& a) {
  AddLines(app, "--sent", a.sent, "mark these uncertain rows as sent (checked on the service's panel)");
  AddLines(app, "--resend", a.resend, "queue these uncertain rows to be sent once more");
}

int RunCampaignSettle(const CampaignLine& cl, const SettleArgs& a, const CampaignContext& ctx) {
  if (!a.sent && !a.resend)
    throw UsageError("campaign settle needs --sent LINES|all or --resend LINES|all");
  if (!cl.params.empty() || ctx.options.optionsGiven > 0)
    throw UsageError("campaign settle takes only --sent and --resend");
  campaign::SettleOptions options;
  options.journal = cl.journal;
  options.sent = a.sent;
  options.resend = a.resend;
  if (options.sent && options.resend && campaign::Overlap(*options.sent, *options.resend))
    throw UsageError("--sent and --resend name the same rows");
  const campaign::SettleResult result = campaign::SettleCampaign(options);
  ctx.out << result.markedSent << " uncertain rows marked sent, " << result.queued
          << " queued to be sent again; 'campaign resume " << PrintableText(cl.journal)
          << "' sends those\n";
  if (result.stillUncertain > 0)
    ctx.err << "tolumbra: " << result.stillUncertain << " rows are still uncertain\n";
  return kExitReturned;
}

}  // namespace tolumbra::cli
