// `campaign start JOURNAL --receivers FILE ...` and its dry run.

#include "campaign/clock.h"
#include "campaign/schedule.h"
#include "cli/campaign_commands.h"
#include "cli/campaign_figures.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"
#include "cli/signal_stop.h"
#include "cli/usage_error.h"
#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/phone_number.h"

namespace tolumbra::cli {

namespace {

using namespace tolumbra::campaign;

// --at as Unix seconds, checked against now.
int64_t ScheduleOption(const std::string& text) {
  const std::optional<int64_t> at = ReadScheduleTime(text);
  if (!at)
    throw UsageError("--at takes an ISO 8601 time (2027-03-01T09:30:00+03:30, 2027-03-01T06:00Z) "
                     "or YYYY-MM-DD HH:MM in the local time zone");
  if (auto problem = ScheduleProblem(*at, Now())) throw UsageError("--at " + text + " " + *problem);
  return *at;
}

// The options that need nothing read: checked before the key is asked for.
void PlanStart(const CampaignLine& cl, StartOptions& plan) {
  CampaignSettings& settings = plan.settings;
  ImportOptions& import = plan.import;
  plan.journal = cl.journal;
  plan.receivers = *cl.receivers;
  if (cl.sender) settings.sender = *cl.sender;
  settings.batch = cl.batch.value_or(settings.batch);
  settings.parallel = cl.parallel.value_or(settings.parallel);
  settings.rate = cl.rate.value_or(0);
  settings.pricePerPart = cl.pricePerPart;
  if (cl.at) settings.unixdate = ScheduleOption(*cl.at);
  if (cl.finalStatuses) settings.finalStatuses = *cl.finalStatuses;
  if (cl.giveUpAfter)
    plan.giveUpAfter = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(*cl.giveUpAfter));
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
}

// The text, its fields against the file's header and the sender, once the
// key is read.
void ReadStartInputs(const CampaignLine& cl, std::istream& in, StartOptions& plan) {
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

int DryRunCommand(const StartOptions& plan, bool json, const CampaignContext& ctx) {
  ToolObserver observer(ctx.err, plan.receivers);
  SignalStop stop;
  const DryRunResult result = DryRunCampaign(plan, observer, stop.Token());
  if (result.refusal == Refusal::kStopRequested) {
    ctx.err << "tolumbra: dry run interrupted; nothing was sent or written\n";
    return kExitInterrupted;
  }
  WriteDryRun(plan.receivers, result.imported, *result.credit, json, ctx.out);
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

int RunCampaignStart(const CampaignLine& cl, const CampaignContext& ctx) {
  if (!cl.receivers) throw UsageError("campaign start needs --receivers FILE");
  CampaignLine line = cl;
  // With --dry-run the journal may be left out: a first word apikey=... is
  // then the key.
  if (line.dryRun && StartsWithIgnoringAsciiCase(line.journal, "apikey=")) {
    line.params.insert(line.params.begin(), line.journal);
    line.journal.clear();
  }
  if (line.journal.empty() && !line.dryRun)
    throw UsageError("campaign start needs a JOURNAL file (or --dry-run)");
  StartOptions plan;
  PlanStart(line, plan);
  CampaignCall call = PrepareCampaignCall(ctx, line.params, true);
  ReadStartInputs(line, ctx.in, plan);
  plan.target = call.target;
  plan.connection = std::move(call.connection);
  const bool json = call.inv.options.json;
  if (line.dryRun) return DryRunCommand(plan, json, ctx);

  ToolObserver observer(ctx.err, plan.receivers);
  // One stop from the import to the end of the sending: a signal between
  // the two is not lost.
  SignalStop stop;
  const StartResult result = StartCampaign(plan, observer, stop.Token());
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
  return FinishRun(plan.journal, result.sent, json, ctx);
}

}  // namespace tolumbra::cli
