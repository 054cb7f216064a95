/*
 * Runs whole campaign commands on top of the journal, the import, the sender and the service
 * proxy. Start creates a journal and removes it again if the import is refused or fails; resume,
 * track, settle and cancel take over an existing one and note in its history a run that was
 * killed. Start and resume send through SendAndRecord, which writes the ending that a later
 * command looks for. A dry run makes no journal here, and a report opens its journal for reading
 * only.
 */
#include "campaign/campaign.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <memory>
#include <system_error>

#include "campaign/clock.h"
#include "campaign/exclusion.h"
#include "campaign/message_template.h"
#include "platform/exception.h"
#include "platform/file_path.h"
#include "platform/phone_number.h"
#include "platform/sqlite_db.h"
#include "service/service_proxy.h"

namespace tolumbra::campaign {

namespace {

// Removes the database and the side files SQLite may keep next to it; one that does not exist is
// no error. The journal must be closed first, which is why callers reset it before they come here.
void RemoveJournal(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(PathFromUtf8(path + suffix), ignored);
}

// The options' import with their opt-out lists, kept alive by `exclude`.
ImportOptions ImportOf(const StartOptions& options, ExclusionList& exclude, std::stop_token stop,
                       Observer& observer) {
  ImportOptions import = options.import;
  if (!options.exclude.empty()) {
    // The opt-out lists are read with the import's own region, so a number written without a
    // country code is taken as one of that region.
    const phone::NumberReader numbers(import.region);
    for (const std::string& file : options.exclude) exclude.Add(file, numbers);
    import.exclude = &exclude;
  }
  import.stop = std::move(stop);
  import.progress = [&observer](const ImportProgress& p) { observer.OnImportProgress(p); };
  // The result points at `exclude` and its progress callback refers to `observer`, so both must
  // outlive the import.
  return import;
}

std::function<void(const BadRow&)> BadRowsTo(Observer& observer) {
  return [&observer](const BadRow& bad) { observer.OnBadRow(bad); };
}

CreditVerdict AskCreditAt(const Target& target, const Connection& connection, int64_t parts,
                          const std::optional<int64_t>& price) {
  // The proxy lives for this one question; sending creates its own connection settings later
  // through ServiceOf.
  auto soap = CreateServiceProxy(ServiceOptionsFor(target, connection.service));
  CreditVerdict verdict;
  verdict.credit = AskCredit(*soap, connection.apikey.Value());
  verdict.pricePerPart = price;
  verdict.parts = parts;
  return verdict;
}

// A value given for this run wins over the one in the journal: with a batch of 100 recorded and 20
// in `run`, 20 is used. giveUpAfter is not taken from the settings, so without an override it
// keeps the default of SendOptions.
SendOptions SendOptionsOf(const CampaignSettings& settings, const RunOverrides& run) {
  SendOptions send;
  send.batch = run.batch.value_or(settings.batch);
  send.parallel = run.parallel.value_or(settings.parallel);
  send.rate = run.rate.value_or(settings.rate);
  send.giveUpAfter = run.giveUpAfter.value_or(send.giveUpAfter);
  return send;
}

// The journal's target checked against what the run names, moved by
// --retarget, or recorded for a journal from before targets were kept.
// Returns the new target when it moved.
std::optional<Target> SettleTarget(Journal& journal, const JournalRun& run) {
  // On every normal return the journal has a recorded target, which ServiceOf relies on.
  const auto& recorded = journal.RecordedTarget();
  if (run.retarget) {
    const Target moved =
        recorded ? Retargeted(*recorded, *run.retarget, run.target) : TargetOf(run.target);
    // Moving to the target already recorded changes nothing, so repeating the same --retarget
    // neither writes to the journal nor reports a move.
    if (recorded && moved == *recorded) return std::nullopt;
    journal.Retarget(moved, Now());
    return moved;
  }
  // Adopting the run's target for a journal that had none is not a move, so the caller gets
  // nullopt.
  if (!recorded) {
    journal.Retarget(TargetOf(run.target), Now());
    return std::nullopt;
  }
  // No result is looked at, so a different target can stop the run only by an exception from here.
  CheckSameTarget(run.target, *recorded, journal.Path());
  return std::nullopt;
}

// Dereferences the recorded target, so the journal must have been created with one or have gone
// through SettleTarget.
ServiceOptions ServiceOf(const Journal& journal, const Connection& connection) {
  return ServiceOptionsFor(*journal.RecordedTarget(), connection.service);
}

// nullopt sets no limit on the lines, the same value ResumeCampaign passes to settle every
// uncertain row.
std::optional<std::vector<LineRange>> RangesOf(const LineSelection& lines) {
  if (lines.all) return std::nullopt;
  return lines.ranges;
}

// Every run that sends or tracks begins and ends in the history; a beginning
// with no end after it is a run that was killed, or whose machine stopped.
constexpr std::string_view kRunBegins[] = {"start", "receivers read", "resume", "track"};
// These must match the words given to AddHistory below. A new way to end a run has to be listed
// too, or the next command takes that run for a killed one.
constexpr std::string_view kRunEnds[] = {"run ended",   "run stopped",   "run stopped early",
                                         "run failed",  "track ended",   "track stopped",
                                         "track failed"};

bool IsOneOf(std::string_view event, std::span<const std::string_view> events) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// Records a run found killed, once the journal is taken over: the last run
// began and never ended. A journal whose history has neither the start's
// "receivers read" nor a run's end was written by a version that recorded
// neither, and only rows left in flight tell of a killed run there.
void NoteKilledRun(Journal& journal, int64_t leftInFlight) {
  // Must run before the caller records its own beginning, which would otherwise be the last one
  // found. With "start", "receivers read", "run ended", "resume" the last event is a beginning and
  // anyEnd is true, so a killed run is noted.
  const std::vector<HistoryEntry> history = journal.History();
  bool anyEnd = false;
  const HistoryEntry* last = nullptr;
  for (const HistoryEntry& h : history) {
    if (IsOneOf(h.event, kRunEnds) || h.event == "receivers read") anyEnd = true;
    if (IsOneOf(h.event, kRunBegins) || IsOneOf(h.event, kRunEnds)) last = &h;
  }
  const bool unended = last && IsOneOf(last->event, kRunBegins);
  // Rows left in flight are proof enough on their own; an unended run without them counts only if
  // the history shows that endings were being recorded.
  if (!(unended && anyEnd) && leftInFlight == 0) return;
  std::string detail = "the last run (" + (last ? last->event : std::string("start")) +
                       ") ended without recording it";
  if (leftInFlight > 0)
    detail += "; the " + std::to_string(leftInFlight) + " rows it left in flight are uncertain";
  journal.AddHistory("run found killed", detail, Now());
}

// "sent 3 of 5 rows (pending 1, uncertain 0, skipped 1); this run 3 in 0.4 s, 7.5 messages/s"
std::string RunCounts(const SendSummary& run) {
  const StateCounts& c = run.counts;
  std::string text = "sent " + std::to_string(c[RowState::kSent]) + " of " +
                     std::to_string(c.Total()) + " rows (pending " +
                     std::to_string(c[RowState::kPending]) + ", uncertain " +
                     std::to_string(c[RowState::kUncertain]) + ", skipped " +
                     std::to_string(c[RowState::kSkipped]);
  // Excluded rows are named only when there are some, so a campaign without opt-out lists keeps
  // the shorter text.
  if (c[RowState::kExcluded] > 0) text += ", excluded " + std::to_string(c[RowState::kExcluded]);
  char figures[64];
  // Seconds get one decimal and the rate none. The text starts with the parenthesis that closes
  // the list of counts.
  std::snprintf(figures, sizeof figures, "); this run %lld in %.1f s, %lld messages/s",
                static_cast<long long>(run.done), run.seconds, static_cast<long long>(run.rate));
  return text + figures;
}

// Sends what is pending and records how the run ended; a failure is
// recorded too, as far as the journal still takes it, and passes on.
SendSummary SendAndRecord(Journal& journal, const ServiceOptions& service,
                          const std::u16string& apikey, const SendOptions& send,
                          Observer& observer, std::stop_token stop) {
  SendSummary run;
  try {
    run = SendPending(journal, service, apikey, send, observer, std::move(stop));
  } catch (const std::exception& e) {
    // A second failure while recording the first must not replace it, so it is caught here and the
    // `throw` below passes on the original exception.
    try {
      journal.AddHistory("run failed", e.what(), Now());
    } catch (const std::exception&) {
      // The journal itself failed: the error that passes on says so.
    }
    throw;
  }
  // A requested stop is recorded as such even if a stop reason is set too. Exactly one of the
  // three endings is written, which closes the run for NoteKilledRun.
  if (run.interrupted)
    journal.AddHistory("run stopped", "on request; " + RunCounts(run), Now());
  else if (!run.stopReason.empty())
    journal.AddHistory("run stopped early", run.stopReason + "; " + RunCounts(run), Now());
  else
    journal.AddHistory("run ended", RunCounts(run), Now());
  return run;
}

// "pending 40, uncertain 2 of 50 rows"
std::string StandingText(const StateCounts& c) {
  return "pending " + std::to_string(c[RowState::kPending]) + ", uncertain " +
         std::to_string(c[RowState::kUncertain]) + " of " + std::to_string(c.Total()) + " rows";
}

}  // namespace

// Changes the options in place: a message with fields becomes import.messageTemplate, one without
// becomes its final text. It has to run before DryRunCampaign or StartCampaign, which copy
// options.import as they find it. The first problem found is returned and may leave the options
// partly changed.
std::optional<TextRefusal> PrepareText(StartOptions& options) {
  CampaignSettings& settings = options.settings;
  ImportOptions& import = options.import;
  // An empty message is no refusal here, as the rows may bring their own text; the sender is still
  // checked below.
  if (!settings.message.empty()) {
    std::optional<MessageTemplate> parsed;
    try {
      parsed.emplace(settings.message);
    } catch (const Exception& e) {
      return TextRefusal{TextRefusal::kNotATemplate, e.what()};
    }
    if (!parsed->HasFields()) {
      std::string none;
      // Without fields the result is the same for every row, so the template is filled once and
      // the lookup has nothing to supply.
      settings.message =
          *parsed->Fill([](const std::string&) { return std::string_view(); }, true, none);
    } else {
      // Compares the template with the columns of the receivers file, so a misspelt field is
      // refused once instead of turning up in the rows.
      if (auto missing = MissingField(*parsed, HeaderColumns(options.receivers, import)))
        return TextRefusal{TextRefusal::kMissingColumn, *missing};
      import.messageTemplate = std::move(parsed);
    }
    // For a message without fields this tests the filled text, for one with fields the template as
    // written.
    if (auto problem = TextProblem(settings.message, import.maxLength))
      return TextRefusal{TextRefusal::kMessage, *problem};
  }
  if (auto problem = TextProblem(settings.sender, import.maxLength))
    return TextRefusal{TextRefusal::kSender, *problem};
  return std::nullopt;
}

DryRunResult DryRunCampaign(const StartOptions& options, Observer& observer, std::stop_token stop) {
  const Target target = TargetOf(options.target);
  ExclusionList exclude;
  const ImportOptions import = ImportOf(options, exclude, std::move(stop), observer);
  DryRunResult result;
  result.imported = DryRun(options.receivers, options.settings, import, BadRowsTo(observer));
  if (result.imported.interrupted) {
    result.refusal = Refusal::kStopRequested;
    return result;
  }
  // Asked with or without a price, and also when bad rows will refuse the campaign, so the caller
  // can show both findings. StartCampaign asks only when the answer could stop it.
  result.credit =
      AskCreditAt(target, options.connection, result.imported.parts, options.settings.pricePerPart);
  // Bad rows come before short credit: when both apply, the refusal names the bad rows.
  if (result.imported.bad > 0 && !import.keepBadRows)
    result.refusal = Refusal::kBadRows;
  else if (!result.credit->Covers() && !options.allowShortCredit)
    result.refusal = Refusal::kShortCredit;
  return result;
}

StartResult StartCampaign(const StartOptions& options, Observer& observer, std::stop_token stop) {
  const Target target = TargetOf(options.target);
  ExclusionList exclude;
  const ImportOptions import = ImportOf(options, exclude, stop, observer);
  StartResult result;
  std::optional<Journal> journal;
  // Has to be read before Create makes the file; afterwards the handler below could not tell a
  // journal of this run from one that was there before.
  const bool existedBefore = std::filesystem::exists(PathFromUtf8(options.journal));
  // Closes the journal before its files are removed. It needs no look at existedBefore, because it
  // is reached only after Create succeeded and the file is this run's own.
  auto refuse = [&](Refusal why) {
    journal.reset();
    RemoveJournal(options.journal);
    result.refusal = why;
    return result;
  };
  try {
    journal.emplace(Journal::Create(options.journal, options.settings, target));
    journal->TakeOver();
    result.imported = ImportReceivers(*journal, options.receivers, import, BadRowsTo(observer));
    if (result.imported.interrupted) return refuse(Refusal::kStopRequested);
    if (result.imported.bad > 0 && !import.keepBadRows) return refuse(Refusal::kBadRows);
    // Without a price, or when short credit is allowed, the answer could not stop the start, so
    // the service is not asked.
    if (options.settings.pricePerPart && !options.allowShortCredit) {
      result.credit = AskCreditAt(target, options.connection, result.imported.parts,
                                  options.settings.pricePerPart);
      if (!result.credit->Covers()) return refuse(Refusal::kShortCredit);
    }
  } catch (...) {
    // A journal this run made and could not fill is removed; an existing one
    // (Create refused it) is left alone.
    journal.reset();
    if (!existedBefore) RemoveJournal(options.journal);
    throw;
  }
  const ImportResult& read = result.imported;
  // From here on a failure leaves the journal in place, so that the campaign can be resumed. Of 50
  // rows with 2 bad and 3 excluded, 45 are recorded as to send.
  journal->AddHistory("receivers read",
                      std::to_string(read.rows) + " rows of " + options.receivers + ": " +
                          std::to_string(read.rows - read.bad - read.excluded) + " to send, " +
                          std::to_string(read.bad) + " skipped, " +
                          std::to_string(read.excluded) + " excluded, " +
                          std::to_string(read.parts) + " parts",
                      Now());
  SendOptions send = SendOptionsOf(journal->Settings(), {});
  send.giveUpAfter = options.giveUpAfter;
  result.sent = SendAndRecord(*journal, ServiceOf(*journal, options.connection),
                              options.connection.apikey.Value(), send, observer, std::move(stop));
  StartFacts& facts = result.facts;
  facts.partsSent = result.sent.partsSent;
  // A unixdate of 0 means the campaign is not scheduled, and scheduledFor stays empty.
  if (const int64_t at = journal->Settings().unixdate; at != 0) facts.scheduledFor = at;
  facts.pricePerPart = journal->Settings().pricePerPart;
  if (facts.pricePerPart) {
    facts.cost = CostOf(facts.partsSent, *facts.pricePerPart);
    // CostOf gives no value when the cost cannot be represented; the flag tells that apart from a
    // campaign without a price.
    facts.costTooLarge = !facts.cost;
  }
  return result;
}

ResumeResult ResumeCampaign(const ResumeOptions& options, Observer& observer,
                            std::stop_token stop) {
  Journal journal = Journal::Open(options.journal);
  // Rows in flight belong to a run that has ended only once no run holds it.
  journal.TakeOver();
  ResumeResult result;
  Preparation& prepared = result.prepared;
  // Settled before any row changes, so a run refused for its target leaves the rows as they were.
  prepared.movedTo = SettleTarget(journal, options);
  prepared.inFlightMadeUncertain = journal.InFlightToUncertain();
  NoteKilledRun(journal, prepared.inFlightMadeUncertain);
  // Comes after InFlightToUncertain, so the rows a killed run left in flight are queued again as
  // well. An uncertain row may already have gone out, so its receiver can get the message twice;
  // hence only on request.
  if (options.resendUncertain)
    prepared.uncertainRequeued = journal.Settle(std::nullopt, RowState::kPending, Now());
  // Counted after the requeue, so the history shows what this run is about to send.
  const StateCounts standing = journal.CountStates();
  // Set only if pending rows remain: with a schedule of 1000, a clock at 1500 and 40 rows pending
  // it becomes 1000, with none pending it stays empty.
  if (const int64_t at = journal.Settings().unixdate;
      at != 0 && at <= Now() && standing[RowState::kPending] > 0)
    prepared.schedulePassed = at;
  journal.AddHistory("resume", StandingText(standing), Now());
  observer.OnPrepared(prepared);
  result.sent = SendAndRecord(journal, ServiceOf(journal, options.connection),
                              options.connection.apikey.Value(),
                              SendOptionsOf(journal.Settings(), options.run), observer,
                              std::move(stop));
  return result;
}

TrackSummary TrackCampaign(const TrackCampaignOptions& options, Observer& observer,
                           std::stop_token stop) {
  Journal journal = Journal::Open(options.journal);
  journal.TakeOver();
  Preparation prepared;
  prepared.movedTo = SettleTarget(journal, options);
  // Tracking leaves rows in flight as they are and passes 0, so only the history can tell of a
  // killed run here. It comes before "track" is recorded, which would otherwise be the last
  // beginning.
  NoteKilledRun(journal, 0);
  observer.OnPrepared(prepared);
  auto soap = CreateServiceProxy(ServiceOf(journal, options.connection));
  char every[64];
  // %g drops trailing zeros: 30 and 600 give "every 30 s for 600 s".
  std::snprintf(every, sizeof every, "every %g s for %g s", options.track.every,
                options.track.forSeconds);
  journal.AddHistory("track", every, Now());
  TrackSummary summary;
  try {
    summary = Track(journal, *soap, options.connection.apikey.Value(), options.track,
                    [&observer](const TrackRound& round) { observer.OnTrackRound(round); },
                    std::move(stop));
  } catch (const std::exception& e) {
    try {
      journal.AddHistory("track failed", e.what(), Now());
    } catch (const std::exception&) {
      // The journal itself failed: the error that passes on says so.
    }
    throw;
  }
  // Either wording is one of kRunEnds, so the tracking run counts as ended.
  journal.AddHistory(summary.interrupted ? "track stopped" : "track ended",
                     std::to_string(summary.rounds) + " rounds, " +
                         std::to_string(summary.changes) + " status changes; " +
                         std::to_string(summary.unfinished) + " messages still to follow",
                     Now());
  return summary;
}

SettleResult SettleCampaign(const SettleOptions& options) {
  Journal journal = Journal::Open(options.journal);
  journal.TakeOver();
  SettleResult result;
  // One transaction joins the rows made uncertain, the history note and both settlements, so they
  // take effect together at Commit.
  sqlite::Transaction tx(journal.Database());
  // Rows a killed run left in flight are uncertain, and settled like them.
  NoteKilledRun(journal, journal.InFlightToUncertain());
  if (options.sent)
    result.markedSent = journal.Settle(RangesOf(*options.sent), RowState::kSent, Now());
  if (options.resend)
    result.queued = journal.Settle(RangesOf(*options.resend), RowState::kPending, Now());
  tx.Commit();
  // Counted after both settlements: the uncertain rows that neither selection covered.
  result.stillUncertain = journal.CountStates()[RowState::kUncertain];
  return result;
}

// Lets a caller find out, without taking the journal over, whether cancelling will need the
// service.
bool CancelAsksService(const std::string& journal) {
  // Only a scheduled campaign has messages the service may still hold back.
  return Journal::OpenForReading(journal).Settings().unixdate != 0;
}

CancelResult CancelCampaign(const CancelOptions& options, Observer& observer) {
  Journal journal = Journal::Open(options.journal);
  journal.TakeOver();
  const bool scheduled = journal.Settings().unixdate != 0;
  CancelResult result;
  result.prepared.movedTo = SettleTarget(journal, options);
  result.prepared.inFlightMadeUncertain = journal.InFlightToUncertain();
  NoteKilledRun(journal, result.prepared.inFlightMadeUncertain);
  observer.OnPrepared(result.prepared);
  // Stays null for a campaign that is not scheduled, and the call below passes that null on: such
  // a campaign is cancelled in the journal alone.
  std::shared_ptr<v1Soap> soap;
  if (scheduled) soap = CreateServiceProxy(ServiceOf(journal, options.connection));
  // The overload that works on an open journal, not a call to this function itself.
  result.summary = CancelCampaign(journal, soap.get(), options.connection.apikey.Value(),
                                  journal.Settings().batch, Now());
  return result;
}

CampaignReport ReportCampaign(const ReportOptions& options) {
  Journal journal = Journal::OpenForReading(options.journal);
  // A journal without a recorded target is reported unchecked; nothing is recorded for it, unlike
  // in SettleTarget.
  if (const auto& recorded = journal.RecordedTarget())
    CheckSameTarget(options.target, *recorded, journal.Path());
  // The journal moves into the report first, and the lines below read it from there; the local one
  // must not be used after this.
  CampaignReport report{std::move(journal), {}, {}, {}, {}, {}};
  report.summary = Summarize(report.journal);
  report.history = report.journal.History();
  report.target = report.journal.RecordedTarget();
  if (const int64_t at = report.journal.Settings().unixdate; at != 0) report.scheduledFor = at;
  report.pricePerPart = report.journal.Settings().pricePerPart;
  return report;
}

}  // namespace tolumbra::campaign
