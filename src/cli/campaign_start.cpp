// `campaign start JOURNAL --receivers FILE ...` and its dry run.

#include <charconv>
#include <filesystem>
#include <span>
#include <system_error>

#include "campaign/clock.h"
#include "campaign/limits.h"
#include "campaign/schedule.h"
#include "cli/campaign_binding.h"
#include "cli/campaign_commands.h"
#include "cli/campaign_figures.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"
#include "cli/shown_time.h"
#include "cli/signal_stop.h"
#include "cli/usage_error.h"
#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/phone_number.h"

namespace tolumbra::cli {

namespace {

using namespace tolumbra::campaign;

// "3,4": status numbers, decimal.
std::optional<std::vector<int32_t>> ReadStatuses(std::string_view text) {
  std::vector<int32_t> statuses;
  for (std::string_view rest = text; !rest.empty() || statuses.empty();) {
    const size_t comma = rest.find(',');
    const std::string_view number = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (comma != std::string_view::npos && rest.empty()) return std::nullopt;
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size())
      return std::nullopt;
    statuses.push_back(n);
  }
  return statuses;
}

// "3,4"
std::string StatusListText(std::span<const int32_t> statuses) {
  std::string text;
  for (const int32_t s : statuses) text += (text.empty() ? "" : ",") + std::to_string(s);
  return text;
}

// A comma, a semicolon or a tab, the tab also by name: the one character
// CLI11 then converts.
std::optional<std::string> SeparatorText(const std::string& text) {
  if (text == "," || text == ";" || text == "\t") return text;
  if (text == "tab" || text == "\\t") return "\t";
  return std::nullopt;
}

// --at as Unix seconds, checked against now.
int64_t ScheduleOption(const std::string& text) {
  const std::optional<int64_t> at = ReadScheduleTime(text);
  if (!at)
    throw UsageError("--at takes an ISO 8601 time (2027-03-01T09:30:00+03:30, 2027-03-01T06:00Z) "
                     "or YYYY-MM-DD HH:MM in the local time zone");
  if (auto problem = ScheduleProblem(*at, Now()))
    throw UsageError("--at " + text + " (" + LocalTimeText(*at) + ") " + *problem);
  return *at;
}

// Rows whose text a dry run shows, unless --preview says otherwise.
constexpr int64_t kDefaultPreviewRows = 3;
constexpr campaign::limits::WholeRange kPreviewRows{0, 1000};

// Whether `a` and `b` name one file, or would once one is made.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// --bad-rows must not write over the receivers being read or the journal.
void CheckBadRowsFile(const std::optional<std::string>& file, const StartOptions& plan) {
  if (!file) return;
  if (SameFile(*file, plan.receivers))
    throw UsageError("--bad-rows names the receivers file " + plan.receivers);
  if (!plan.journal.empty() && SameFile(*file, plan.journal))
    throw UsageError("--bad-rows names the journal " + plan.journal);
}

// The options that need nothing read: checked before the key is asked for.
void PlanStart(const CampaignLine& line, const StartArgs& cl, StartOptions& plan) {
  CampaignSettings& settings = plan.settings;
  ImportOptions& import = plan.import;
  plan.journal = line.journal;
  plan.receivers = *cl.receivers;
  if (cl.sender) settings.sender = *cl.sender;
  settings.batch = cl.run.batch.value_or(settings.batch);
  settings.parallel = cl.run.parallel.value_or(settings.parallel);
  settings.rate = cl.run.rate.value_or(0);
  settings.pricePerPart = cl.pricePerPart;
  if (cl.at) settings.unixdate = ScheduleOption(*cl.at);
  if (cl.finalStatuses) settings.finalStatuses = *cl.finalStatuses;
  if (cl.run.giveUpAfter) plan.giveUpAfter = *cl.run.giveUpAfter;
  plan.allowShortCredit = cl.allowShortCredit;
  import.keepBadRows = cl.skipBadRows;
  import.allowEmptyFields = cl.allowEmptyFields;
  import.allowAnyNumber = cl.allowAnyNumber;
  import.maxLength = cl.maxLength.value_or(import.maxLength);
  if (cl.separator) import.separator = *cl.separator;
  if (cl.sheet) import.sheet = *cl.sheet;
  if (cl.receiverColumn) import.receiverColumn = *cl.receiverColumn;
  if (cl.region) {
    if (!phone::IsKnownRegion(*cl.region))
      throw UsageError("--region takes a region code of the phone number library, e.g. IR or DE");
    import.region = *cl.region;
  }
  plan.exclude = cl.exclude;
  if (cl.dryRun) import.previewRows = cl.preview.value_or(kDefaultPreviewRows);
  CheckBadRowsFile(cl.badRows, plan);
}

// The text, its fields against the file's header and the sender, once the
// key is read.
void ReadStartInputs(const StartArgs& cl, std::istream& in, StartOptions& plan) {
  if (cl.message) {
    // The key may have taken standard input already; then "-" cannot serve.
    ValueReader reader(in);
    plan.settings.message = reader.Resolve("--message", *cl.message);
    if (plan.settings.message.empty()) throw UsageError("--message is empty");
  }
  const auto refused = PrepareText(plan);
  if (!refused) return;
  switch (refused->kind) {
    case TextRefusal::kNotATemplate:
      throw UsageError("--message: " + refused->detail);
    case TextRefusal::kMissingColumn:
      throw UsageError("the text uses {" + refused->detail + "}, but " + plan.receivers +
                       " has no column of that name");
    case TextRefusal::kMessage:
      throw UsageError("the text of --message " + refused->detail);
    case TextRefusal::kSender:
      break;
  }
  throw UsageError("--sender " + refused->detail);
}

int DryRunCommand(const StartOptions& plan, const std::optional<std::string>& badRowsFile,
                  bool json, const CampaignContext& ctx) {
  BadRowOutput badRows(plan.receivers, badRowsFile);
  ToolObserver observer(ctx.err, &badRows);
  SignalStop stop;
  const DryRunResult result = DryRunCampaign(plan, observer, stop.Token());
  badRows.Finish(ctx.err);
  if (result.refusal == Refusal::kStopRequested) {
    ctx.err << "tolumbra: dry run interrupted; nothing was sent or written\n";
    return kExitInterrupted;
  }
  const int64_t at = plan.settings.unixdate;
  WriteDryRun(plan.receivers, result.imported, badRows.Tally(), *result.credit,
              at != 0 ? std::optional<int64_t>(at) : std::nullopt, json, ctx.out);
  if (result.refusal == Refusal::kBadRows) {
    ctx.err << "tolumbra: " << result.imported.bad
            << " bad rows; a start would send nothing (--skip-bad-rows sends the others)\n";
    return kExitCallFailed;
  }
  if (result.refusal == Refusal::kShortCredit) {
    ctx.err << "tolumbra: " << ShortCreditText(*result.credit) << '\n';
    return kExitCallFailed;
  }
  return kExitReturned;
}

}  // namespace

void Bind(CLI::App& app, StartArgs& a) {
  namespace limits = campaign::limits;
  app.add_option("--receivers", a.receivers,
                 "CSV or Excel workbook (.xlsx) with a header row: receiver, optionally message, "
                 "sender")
      ->type_name("FILE");
  app.add_option("--message", a.message,
                 "the text for every row without its own (@FILE reads it from FILE)")
      ->type_name("TEXT");
  app.add_option("--sender", a.sender, "the sender for every row without its own")
      ->type_name("NUMBER");
  BindRunArgs(app, a.run);
  AddFlag(app, "--skip-bad-rows", a.skipBadRows, "send the good rows, keeping bad ones as skipped");
  app.add_option_function<std::string>(
         "--final-statuses", [&a](const std::string& text) { a.finalStatuses = ReadStatuses(text); },
         "delivery statuses no longer followed by track (default " +
             StatusListText(limits::kDefaultFinalStatuses) + ")")
      ->type_name("LIST")
      ->transform(Reading(
          [](const std::string& text) {
            return ReadStatuses(text) ? std::optional<std::string>(text) : std::nullopt;
          },
          "--final-statuses takes a comma list of status numbers"));
  app.add_option("--region", a.region,
                 "the country whose numbering plan reads receivers written without a country "
                 "code (default " + std::string(limits::kDefaultRegion) + ")")
      ->type_name("CODE");
  app.add_option("--max-length", a.maxLength,
                 WithDefault("a text longer than N characters is a bad row",
                             limits::kDefaultMaxLength))
      ->type_name("N")
      ->transform(WholeIn("--max-length", limits::kMaxLength));
  AddFlag(app, "--dry-run", a.dryRun,
          "read and check the receivers and print rows, parts, credit and cost; send nothing, "
          "write nothing (JOURNAL may be left out)");
  app.add_option("--price-per-part", a.pricePerPart,
                 "what one SMS part costs: the dry run and the report show the cost, and the "
                 "start refuses when the credit does not cover it")
      ->type_name("RIALS")
      ->transform(WholeIn("--price-per-part", limits::kPricePerPart));
  AddFlag(app, "--allow-short-credit", a.allowShortCredit,
          "start even when the credit does not cover the cost");
  app.add_option("--at", a.at, "deliver at TIME (every call carries it as unixdate)")
      ->type_name("TIME");
  app.add_option("--exclude", a.exclude,
                 "leave out the receivers of this opt-out list (one number per line, or CSV or a "
                 "workbook with a receiver column); may be given more than once")
      ->type_name("FILE");
  app.add_option("--separator", a.separator,
                 "the receivers file's separator: ',', ';' or a tab (default: found from the "
                 "header)")
      ->type_name("CHAR")
      ->transform(Reading(SeparatorText, "--separator takes ',', ';' or a tab (\"tab\")"));
  app.add_option("--sheet", a.sheet,
                 "the workbook's sheet that holds the receivers (default: the first)")
      ->type_name("NAME");
  app.add_option("--receiver-column", a.receiverColumn,
                 "the header's column that holds the receivers when none is named receiver")
      ->type_name("NAME");
  AddFlag(app, "--allow-empty-fields", a.allowEmptyFields,
          "a {column} whose cell is empty fills in empty (else a bad row)");
  AddFlag(app, "--allow-any-number", a.allowAnyNumber,
          "send to any number the phone library calls possible (default: valid mobile numbers)");
  app.add_option("--bad-rows", a.badRows,
                 "write every bad row (line, receiver, kind, reason) to this CSV file; the "
                 "tool shows the first few of each kind")
      ->type_name("FILE");
  app.add_option("--preview", a.preview,
                 WithDefault("the dry run shows the texts of the first N rows to send with "
                             "their parts; 0 shows none",
                             kDefaultPreviewRows))
      ->type_name("N")
      ->transform(WholeIn("--preview", kPreviewRows));
}

int RunCampaignStart(const CampaignLine& cl, const StartArgs& a, const CampaignContext& ctx) {
  if (!a.receivers) throw UsageError("campaign start needs --receivers FILE");
  if (a.preview && !a.dryRun) throw UsageError("--preview goes with --dry-run");
  CampaignLine line = cl;
  // With --dry-run the journal may be left out: a first word apikey=... is
  // then the key.
  if (a.dryRun && StartsWithIgnoringAsciiCase(line.journal, "apikey=")) {
    line.params.insert(line.params.begin(), line.journal);
    line.journal.clear();
  }
  if (line.journal.empty() && !a.dryRun)
    throw UsageError("campaign start needs a JOURNAL file (or --dry-run)");
  StartOptions plan;
  PlanStart(line, a, plan);
  CampaignCall call = PrepareCampaignCall(ctx, line.params, true);
  ReadStartInputs(a, ctx.in, plan);
  plan.target = call.target;
  plan.connection = std::move(call.connection);
  const bool json = call.inv.options.json;
  if (a.dryRun) return DryRunCommand(plan, a.badRows, json, ctx);

  BadRowOutput badRows(plan.receivers, a.badRows);
  ToolObserver observer(ctx.err, &badRows);
  // One stop from the import to the end of the sending: a signal between
  // the two is not lost.
  SignalStop stop;
  const StartResult result = StartCampaign(plan, observer, stop.Token());
  badRows.Finish(ctx.err);
  switch (result.refusal) {
    case Refusal::kStopRequested:
      ctx.err << "tolumbra: campaign start interrupted while reading the receivers; nothing was "
                 "sent and the journal was removed\n";
      return kExitInterrupted;
    case Refusal::kBadRows:
      ctx.err << "tolumbra: " << result.imported.bad << " bad rows in "
              << PrintableText(plan.receivers)
              << "; nothing was sent (--skip-bad-rows sends the others)\n";
      return kExitCallFailed;
    case Refusal::kShortCredit:
      ctx.err << "tolumbra: " << ShortCreditText(*result.credit) << '\n';
      return kExitCallFailed;
    case Refusal::kNone:
      break;
  }
  observer.Finish();
  // The summary repeats when the campaign is delivered and what it cost.
  return FinishRun(plan.journal, result.sent, json, ctx, &result.facts);
}

}  // namespace tolumbra::cli
