/*
 * Turns a campaign command's options into a prepared call, relays the campaign's events to
 * standard error, and closes a sending run with a summary and an exit status. PrepareJournalRun
 * checks the retarget address first, then lets PrepareCampaignCall build the invocation, target
 * and connection, and moves these into the run. While the campaign works it calls ToolObserver,
 * which creates its progress lines on first use and needs Finish to end them. FinishRun comes last
 * and writes the figures before it judges them. The context's SecretMask is shared by these steps:
 * addresses are added to it early, and stop reasons pass through it before they are printed.
 */
#include "cli/campaign_context.h"

#include <iomanip>
#include <iostream>
#include <variant>

#include "cli/campaign_report.h"
#include "cli/error_report.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "cli/shown_time.h"
#include "cli/usage_error.h"
#include "platform/ascii_case.h"
#include "platform/console.h"

namespace tolumbra::cli {

using namespace tolumbra::campaign;

namespace {

// Compares addresses, so any stream other than std::cerr itself, such as a string stream, counts
// as no terminal even when the process has a console.
bool IsTerminal(const std::ostream& err) {
  return &err == &std::cerr && StandardErrorIsConsole();
}

// `start` may be null; both forms then end after the counts and the rate.
void WriteSummary(const SendSummary& run, bool json, std::ostream& out, const SecretMask& mask,
                  const StartFacts* start) {
  const StateCounts& counts = run.counts;
  if (json) {
    Json summary;
    summary["rows"] = counts.Total();
    // Every state gets a field even at zero, while the text form leaves out the excluded count
    // when it is zero.
    for (RowState s : kRowStates) summary[StateField(s)] = counts[s];
    summary["done_this_run"] = run.done;
    summary["seconds"] = run.seconds;
    summary["messages_per_second"] = run.rate;
    // A run that was not stopped gives null, not an empty string. The mask is applied to the raw
    // reason, before it is made into JSON text.
    summary["stopped"] =
        run.stopReason.empty() ? Json() : Json(JsonMessage(mask.Apply(run.stopReason)));
    if (start) {
      summary["scheduled_for"] = start->scheduledFor ? Json(TimeText(start->scheduledFor)) : Json();
      summary["parts_sent"] = start->partsSent;
      summary["price_per_part"] = start->pricePerPart ? Json(*start->pricePerPart) : Json();
      summary["cost"] = start->cost ? Json(*start->cost) : Json();
    }
    WriteJsonLine(out, summary);
    return;
  }
  // The rate is cut, not rounded: 12.9 prints as 12. Progress::Text does the same, so the two
  // figures agree.
  out << "sent " << counts[RowState::kSent] << " of " << counts.Total() << " rows (pending "
      << counts[RowState::kPending] << ", uncertain " << counts[RowState::kUncertain]
      << ", skipped " << counts[RowState::kSkipped]
      << (counts[RowState::kExcluded] > 0
              ? ", excluded " + std::to_string(counts[RowState::kExcluded])
              : std::string())
      << "); this run " << run.done << " in " << std::fixed << std::setprecision(1)
      << run.seconds << " s, " << static_cast<int64_t>(run.rate) << " messages/s\n";
  if (!start) return;
  if (const auto at = start->scheduledFor)
    out << "Scheduled for: " << LocalTimeText(*at) << " (unixdate " << *at << ")\n";
  // Both branches dereference pricePerPart, so a start that sets cost or costTooLarge must also
  // set the price. In JSON a cost that is too large shows as null beside its price.
  if (start->cost)
    out << "Cost: " << *start->cost << " Rials for " << start->partsSent << " parts ("
        << *start->pricePerPart << " a part)\n";
  else if (start->costTooLarge)
    out << "Cost: more than " << INT64_MAX << " Rials for " << start->partsSent << " parts ("
        << *start->pricePerPart << " a part)\n";
}

}  // namespace

CampaignCall PrepareCampaignCall(const CampaignContext& ctx, const std::vector<std::string>& params,
                                 bool needsKey) {
  // A copy, since the context's options are const and shared; the key parameter is added to the
  // copy alone.
  CommandLine options = ctx.options;
  for (const std::string& p : params) {
    if (!StartsWithIgnoringAsciiCase(p, "apikey="))
      throw UsageError("only apikey=VALUE may follow the journal");
    // The prefix test ignores case, and the split is by position: "APIKEY=abc" gives the name
    // "APIKEY" (characters 0 to 5) and the value "abc" (from 7, past the equals sign).
    options.params.push_back({p.substr(0, 6), p.substr(7)});
  }
  // The campaign's calls are SendArrayByApikey calls; their key is read as
  // for a single call of it.
  static const OperationInfo& kSend = *FindOperationIgnoringCase("SendArrayByApikey");
  CampaignCall call{PrepareOperation(kSend, std::move(options), ctx.in, ctx.env, ctx.mask,
                                     ctx.prompt),
                    {},
                    {}};
  // The key is the call's first argument. This reference points into call.inv, so it must not be
  // used once the invocation has been moved.
  const auto& key = std::get<std::u16string>(call.inv.args[0]);
  if (needsKey && key.empty())
    throw UsageError("no API key given: apikey=KEY, apikey=@FILE, apikey=- or TOLUMBRA_APIKEY");
  const CommandLine& o = call.inv.options;
  // Read from the prepared invocation, because the local options were moved into it above.
  call.target = {o.serviceUrl, o.endpoint, o.wsdl, o.serviceNamespace, o.service, o.port};
  call.connection.service = ServiceOptionsOf(call.inv, ctx.err, ctx.mask);
  call.connection.apikey = ApiKey(key);
  return call;
}

void CheckRetarget(const std::optional<std::string>& retarget, const CommandLine& options,
                   SecretMask& mask) {
  if (!retarget) return;
  // Both options name the service's address, so neither could win.
  if (options.serviceUrl) throw UsageError("--retarget and --service-url are one too many");
  // Added to the mask before the check, so that the address is already known to it if the check
  // fails.
  mask.AddAddress(*retarget);
  CheckAddress("--retarget", *retarget, true);
}

// The address check comes first, so a bad --retarget fails before the key is read. `run` is filled
// only after both steps have succeeded.
Invocation PrepareJournalRun(const CampaignContext& ctx, const CampaignLine& cl,
                             const std::optional<std::string>& retarget,
                             campaign::JournalRun& run) {
  CheckRetarget(retarget, ctx.options, ctx.mask);
  CampaignCall call = PrepareCampaignCall(ctx, cl.params, true);
  run.journal = cl.journal;
  run.target = call.target;
  run.retarget = retarget;
  run.connection = std::move(call.connection);
  // Without std::move a member of a local would be copied on return.
  return std::move(call.inv);
}

// `err` and `badRows` are borrowed and must outlive the observer. Whether the stream is a terminal
// is decided once, here.
ToolObserver::ToolObserver(std::ostream& err, BadRowOutput* badRows)
    : err_(err), badRows_(badRows), terminal_(IsTerminal(err)) {}

void ToolObserver::OnBadRow(const BadRow& bad) {
  if (badRows_) badRows_->Add(bad);
}

// Each notice depends on its own figure, so a run that found nothing unusual prints nothing here.
void ToolObserver::OnPrepared(const Preparation& prepared) {
  if (prepared.movedTo)
    err_ << "tolumbra: the campaign sends to " << PrintableText(prepared.movedTo->Address())
         << " from now on\n";
  if (const int64_t n = prepared.inFlightMadeUncertain; n > 0)
    err_ << "tolumbra: " << n
         << " rows were in flight when the last run stopped; they are uncertain\n";
  if (const int64_t n = prepared.uncertainRequeued; n > 0)
    err_ << "tolumbra: " << n << " uncertain rows go out again\n";
  if (prepared.schedulePassed)
    err_ << "tolumbra: the campaign's time " << LocalTimeText(*prepared.schedulePassed)
         << " has passed; the service delivers the rest at once\n";
}

void ToolObserver::OnProgress(const SendProgress& progress) {
  // The import has ended: its bad rows are told before the sending's line.
  if (badRows_) badRows_->Finish(err_);
  // Made at the first report, so a run without progress writes no progress line and Finish has
  // nothing to end.
  if (!progress_) progress_ = std::make_unique<Progress>(err_, terminal_);
  progress_->Update(progress);
}

void ToolObserver::OnTrackRound(const TrackRound& round) {
  if (!track_) track_ = std::make_unique<TrackLine>(err_, terminal_);
  track_->Update(round);
}

void ToolObserver::Finish() {
  if (progress_) progress_->Finish();
  if (track_) track_->Finish();
}

// The order of the checks sets the exit status: an interruption outranks a stop reason, which
// outranks uncertain rows. An interrupted run with 3 uncertain rows returns 130 and does not
// mention them on `err`, though the summary counts them.
int FinishRun(const std::string& journal, const SendSummary& run, bool json,
              const CampaignContext& ctx, const StartFacts* start) {
  WriteSummary(run, json, ctx.out, ctx.mask, start);
  if (run.interrupted) {
    ctx.err << "tolumbra: campaign stopped; 'campaign resume " << PrintableText(journal)
            << "' continues it\n";
    return kExitInterrupted;
  }
  if (!run.stopReason.empty()) {
    ctx.err << "tolumbra: campaign stopped: " << PrintableText(ctx.mask.Apply(run.stopReason))
            << '\n';
    return kExitCallFailed;
  }
  // A run that reached its end still counts as failed while rows are uncertain, so that a script
  // notices them.
  if (run.counts[RowState::kUncertain] > 0) {
    ctx.err << "tolumbra: " << run.counts[RowState::kUncertain]
            << " rows are uncertain; 'campaign report' lists them, 'campaign settle' settles "
               "them\n";
    return kExitCallFailed;
  }
  return kExitReturned;
}

}  // namespace tolumbra::cli
