#include "cli/campaign_command.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <variant>
#include <vector>

#include "campaign/cancel.h"
#include "campaign/estimate.h"
#include "campaign/exclusion.h"
#include "campaign/import.h"
#include "campaign/interrupt.h"
#include "campaign/journal.h"
#include "campaign/journal_words.h"
#include "campaign/message_template.h"
#include "campaign/schedule.h"
#include "campaign/sender.h"
#include "campaign/track.h"
#include "cli/call_setup.h"
#include "cli/campaign_figures.h"
#include "cli/campaign_progress.h"
#include "cli/campaign_report.h"
#include "cli/campaign_target.h"
#include "cli/command_line.h"
#include "cli/error_report.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"
#include "cli/value_reader.h"
#include "platform/ascii_case.h"
#include "platform/integer_text.h"
#include "platform/phone_number.h"

namespace tolumbra::cli {

namespace {

using namespace tolumbra::campaign;

std::vector<int32_t> StatusList(const std::string& text, std::string_view name) {
  std::vector<int32_t> statuses;
  for (const std::string& item : SplitList(text)) {
    int64_t n = 0;
    if (!TryParseInteger(item, 32, n))
      throw UsageError(std::string(name) + " takes a comma list of status numbers");
    statuses.push_back(static_cast<int32_t>(n));
  }
  if (statuses.empty())
    throw UsageError(std::string(name) + " takes a comma list of status numbers");
  return statuses;
}

// The call options of the tool and the API key, read as for any call.
Invocation PrepareCall(const CampaignLine& cl, CommandLine options, std::istream& in,
                       const Environment& env, SecretMask& mask, const TerminalPrompt& prompt,
                       bool needsKey) {
  for (const std::string& p : cl.params) {
    if (!StartsWithIgnoringAsciiCase(p, "apikey="))
      throw UsageError("only apikey=VALUE may follow the journal");
    options.params.push_back({p.substr(0, 6), p.substr(7)});
  }
  // The campaign's calls are SendArrayByApikey calls; their key is read as
  // for a single call of it.
  static const OperationInfo& kSend = *FindOperationIgnoringCase("SendArrayByApikey");
  Invocation inv = PrepareOperation(kSend, std::move(options), in, env, mask, prompt);
  if (needsKey) {
    const auto& key = std::get<std::u16string>(inv.args[0]);
    if (key.empty())
      throw UsageError("no API key given: apikey=KEY, apikey=@FILE, apikey=- or TOLUMBRA_APIKEY");
  }
  return inv;
}

void RemoveJournal(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ignored);
}

bool IsTerminal(const std::ostream& err) {
  return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Rows no run needs to send any more: sent, uncertain or skipped.
int64_t DoneRows(const StateCounts& counts) {
  return counts.Total() - counts[RowState::kPending] - counts[RowState::kInFlight];
}

void WriteSummary(const StateCounts& counts, const SendSummary& run, const Progress& progress,
                  bool json, std::ostream& out, const SecretMask& mask) {
  const double seconds = progress.Seconds();
  const double rate = progress.Rate(run.done);
  if (json) {
    Json summary;
    summary["rows"] = counts.Total();
    for (RowState s : kRowStates) summary[StateField(s)] = counts[s];
    summary["done_this_run"] = run.done;
    summary["seconds"] = seconds;
    summary["messages_per_second"] = rate;
    summary["stopped"] = run.stopReason.empty() ? Json() : Json(JsonMessage(mask.Apply(run.stopReason)));
    WriteJsonLine(out, summary);
    return;
  }
  out << "sent " << counts[RowState::kSent] << " of " << counts.Total() << " rows (pending "
      << counts[RowState::kPending] << ", uncertain " << counts[RowState::kUncertain]
      << ", skipped " << counts[RowState::kSkipped]
      << (counts[RowState::kExcluded] > 0
              ? ", excluded " + std::to_string(counts[RowState::kExcluded])
              : std::string())
      << "); this run " << run.done << " in "
      << std::fixed << std::setprecision(1) << seconds << " s, " << static_cast<int64_t>(rate)
      << " messages/s\n";
}

int Finish(Journal& journal, const SendSummary& run, const Progress& progress, bool json,
           std::ostream& out, std::ostream& err, const SecretMask& mask) {
  const StateCounts counts = journal.CountStates();
  WriteSummary(counts, run, progress, json, out, mask);
  if (run.interrupted) {
    err << "tolumbra: campaign stopped; 'campaign resume " << PrintableText(journal.Path())
        << "' continues it\n";
    return kExitInterrupted;
  }
  if (!run.stopReason.empty()) {
    err << "tolumbra: campaign stopped: " << PrintableText(mask.Apply(run.stopReason)) << '\n';
    return kExitCallFailed;
  }
  if (counts[RowState::kUncertain] > 0) {
    err << "tolumbra: " << counts[RowState::kUncertain]
        << " rows are uncertain; 'campaign report' lists them, 'campaign settle' settles them\n";
    return kExitCallFailed;
  }
  return kExitReturned;
}

int Send(Journal& journal, Invocation& inv, const CampaignLine& cl, std::ostream& out,
         std::ostream& err, const SecretMask& mask) {
  const CampaignSettings& settings = journal.Settings();
  SendOptions options;
  options.batch = cl.batch.value_or(settings.batch);
  options.parallel = cl.parallel.value_or(settings.parallel);
  options.rate = cl.rate.value_or(settings.rate);
  options.giveUpAfter = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(cl.giveUpAfter.value_or(60)));

  UseTarget(inv.options, *journal.RecordedTarget());
  const ServiceOptions service = ServiceOptionsOf(inv, err, mask);
  const std::u16string& apikey = std::get<std::u16string>(inv.args[0]);
  InterruptGuard interrupt;
  const StateCounts before = journal.CountStates();
  Progress progress(err, IsTerminal(err), before.Total(), DoneRows(before));
  const SendSummary run = SendPending(journal, service, apikey, options,
                                      [&progress](int64_t done) { progress.Update(done); });
  progress.Finish(run.done);
  return Finish(journal, run, progress, inv.options.json, out, err, mask);
}

// The journal's target, checked against the options or moved by --retarget;
// a journal from before targets were kept takes the options' one.
void SettleTarget(Journal& journal, const CampaignLine& cl, const CommandLine& options,
                  std::ostream& err) {
  const auto& recorded = journal.RecordedTarget();
  if (cl.retarget) {
    if (options.serviceUrl) throw UsageError("--retarget and --service-url are one too many");
    const Target moved = recorded ? Retargeted(*recorded, *cl.retarget, options) : TargetOf(options);
    if (recorded && moved == *recorded) return;
    journal.Retarget(moved, Now());
    err << "tolumbra: the campaign sends to " << PrintableText(moved.Address())
        << " from now on\n";
    return;
  }
  if (!recorded) {
    journal.Retarget(TargetOf(options), Now());
    return;
  }
  CheckSameTarget(options, *recorded, journal.Path());
}

// The separator --separator names: a comma, a semicolon or a tab.
char SeparatorOption(const std::string& text) {
  if (text == "," || text == ";" || text == "\t") return text[0];
  if (text == "tab" || text == "\\t") return '\t';
  throw UsageError("--separator takes ',', ';' or a tab (\"tab\")");
}

// --at as Unix seconds, checked against now.
int64_t ScheduleOption(const std::string& text) {
  const std::optional<int64_t> at = ReadScheduleTime(text);
  if (!at)
    throw UsageError("--at takes an ISO 8601 time (2027-03-01T09:30:00+03:30, 2027-03-01T06:00Z) "
                     "or YYYY-MM-DD HH:MM in the local time zone");
  if (auto problem = ScheduleProblem(*at, Now()))
    throw UsageError("--at " + text + " " + *problem);
  return *at;
}

// The common text as a template: its fields checked against the file's
// header before any row is read. A text with no field is sent as written,
// its doubled braces made single.
void UseTemplate(CampaignSettings& settings, ImportOptions& import, const std::string& receivers) {
  std::optional<MessageTemplate> parsed;
  try {
    parsed.emplace(settings.message);
  } catch (const Exception& e) {
    throw UsageError(std::string("--message: ") + e.what());
  }
  if (!parsed->HasFields()) {
    std::string none;
    settings.message = *parsed->Fill([](const std::string&) { return std::string_view(); }, true,
                                     none);
    return;
  }
  const char separator = import.separator ? import.separator : DetectSeparator(receivers);
  if (auto missing = MissingField(*parsed, HeaderColumns(receivers, separator)))
    throw UsageError("the text uses {" + *missing + "}, but " + receivers +
                     " has no column of that name");
  import.messageTemplate = std::move(parsed);
}

// The settings and import options of a start, every option checked.
struct StartPlan {
  CampaignSettings settings;
  ImportOptions import;
  ExclusionList exclude;
};

// The options that need nothing read: checked before the key is asked for.
void PlanStart(const CampaignLine& cl, StartPlan& plan) {
  CampaignSettings& settings = plan.settings;
  ImportOptions& import = plan.import;
  if (cl.sender) settings.sender = *cl.sender;
  settings.batch = cl.batch.value_or(settings.batch);
  settings.parallel = cl.parallel.value_or(settings.parallel);
  settings.rate = cl.rate.value_or(0);
  settings.pricePerPart = cl.pricePerPart;
  if (cl.at) settings.unixdate = ScheduleOption(*cl.at);
  if (cl.finalStatuses) settings.finalStatuses = StatusList(*cl.finalStatuses, "--final-statuses");
  import.keepBadRows = cl.skipBadRows;
  import.allowEmptyFields = cl.allowEmptyFields;
  import.allowAnyNumber = cl.allowAnyNumber;
  import.maxLength = cl.maxLength.value_or(import.maxLength);
  if (cl.separator) import.separator = SeparatorOption(*cl.separator);
  if (cl.region) {
    if (!phone::IsKnownRegion(*cl.region))
      throw UsageError("--region takes a region code of the phone number library, e.g. IR or DE");
    import.region = *cl.region;
  }
}

// The text, its fields against the file's header, the sender and the
// opt-out lists, once the key is read.
void ReadStartInputs(const CampaignLine& cl, std::istream& in, StartPlan& plan) {
  CampaignSettings& settings = plan.settings;
  ImportOptions& import = plan.import;
  if (cl.message) {
    // The key may have taken standard input already; then "-" cannot serve.
    ValueReader reader(in);
    settings.message = reader.Resolve("--message", *cl.message);
    if (settings.message.empty()) throw UsageError("--message is empty");
    UseTemplate(settings, import, *cl.receivers);
    if (auto problem = TextProblem(settings.message, import.maxLength))
      throw UsageError("the text of --message " + *problem);
  }
  if (auto problem = TextProblem(settings.sender, import.maxLength))
    throw UsageError("--sender " + *problem);
  if (!cl.exclude.empty()) {
    const phone::NumberReader numbers(import.region);
    for (const std::string& file : cl.exclude) plan.exclude.Add(file, numbers);
    import.exclude = &plan.exclude;
  }
}

// The account's credit at the campaign's target, beside the cost.
CreditVerdict AskCreditAt(Invocation& inv, const Target& target, int64_t parts,
                          const std::optional<int64_t>& price, std::ostream& err,
                          const SecretMask& mask) {
  UseTarget(inv.options, target);
  auto soap = MakeProxy(inv, err, mask);
  CreditVerdict verdict;
  verdict.credit = AskCredit(*soap, std::get<std::u16string>(inv.args[0]));
  verdict.pricePerPart = price;
  verdict.parts = parts;
  return verdict;
}

std::function<void(const BadRow&)> BadRowPrinter(const std::string& receivers, std::ostream& err) {
  return [&receivers, &err](const BadRow& bad) {
    err << "tolumbra: " << PrintableText(receivers) << " line " << bad.line << ": "
        << PrintableText(bad.reason) << '\n';
  };
}

int DryRunCommand(const CampaignLine& cl, const StartPlan& plan, Invocation& inv,
                  std::ostream& out, std::ostream& err, const SecretMask& mask) {
  const Target target = TargetOf(inv.options);
  InterruptGuard interrupt;
  const ImportResult result =
      DryRun(*cl.receivers, plan.settings, plan.import, BadRowPrinter(*cl.receivers, err));
  if (result.interrupted) {
    err << "tolumbra: dry run interrupted; nothing was sent or written\n";
    return kExitInterrupted;
  }
  const CreditVerdict credit =
      AskCreditAt(inv, target, result.parts, plan.settings.pricePerPart, err, mask);
  WriteDryRun(*cl.receivers, result, credit, inv.options.json, out);
  if (result.bad > 0 && !cl.skipBadRows) {
    err << "tolumbra: " << result.bad << " bad rows; a start would send nothing (--skip-bad-rows "
           "sends the others)\n";
    return kExitCallFailed;
  }
  if (!credit.Covers() && !cl.allowShortCredit) {
    err << "tolumbra: " << ShortCreditText(credit) << '\n';
    return kExitCallFailed;
  }
  return kExitReturned;
}

int Start(const CampaignLine& cl, const CommandLine& options, std::istream& in, std::ostream& out,
          std::ostream& err, const Environment& env, SecretMask& mask,
          const TerminalPrompt& prompt) {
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
  StartPlan plan;
  PlanStart(line, plan);
  Invocation inv = PrepareCall(line, options, in, env, mask, prompt, true);
  ReadStartInputs(line, in, plan);
  if (line.dryRun) return DryRunCommand(line, plan, inv, out, err, mask);
  const Target target = TargetOf(inv.options);

  // One guard from the import to the end of the sending: a signal between
  // the two is not lost.
  InterruptGuard interrupt;
  std::optional<Journal> journal;
  const bool existedBefore = std::filesystem::exists(line.journal);
  auto refuse = [&] {
    journal.reset();
    RemoveJournal(line.journal);
  };
  try {
    journal.emplace(Journal::Create(line.journal, plan.settings, target));
    journal->TakeOver();
    const ImportResult imported = ImportReceivers(*journal, *line.receivers, plan.import,
                                                  BadRowPrinter(*line.receivers, err));
    if (imported.interrupted) {
      refuse();
      err << "tolumbra: campaign start interrupted while reading the receivers; nothing was "
             "sent and the journal was removed\n";
      return kExitInterrupted;
    }
    if (imported.bad > 0 && !line.skipBadRows) {
      refuse();
      err << "tolumbra: " << imported.bad << " bad rows in " << PrintableText(*line.receivers)
          << "; nothing was sent (--skip-bad-rows sends the others)\n";
      return kExitCallFailed;
    }
    if (plan.settings.pricePerPart && !line.allowShortCredit) {
      Invocation ask = inv;
      const CreditVerdict credit =
          AskCreditAt(ask, target, imported.parts, plan.settings.pricePerPart, err, mask);
      if (!credit.Covers()) {
        refuse();
        err << "tolumbra: " << ShortCreditText(credit) << '\n';
        return kExitCallFailed;
      }
    }
  } catch (const std::exception&) {
    // A journal this run made and could not fill is removed; an existing one
    // (Create refused it) is left alone.
    journal.reset();
    if (!existedBefore) RemoveJournal(line.journal);
    throw;
  }
  return Send(*journal, inv, line, out, err, mask);
}

// A --retarget address is checked as --service-url is, before the journal
// records it.
void CheckRetarget(const CampaignLine& cl, SecretMask& mask) {
  if (!cl.retarget) return;
  mask.AddAddress(*cl.retarget);
  CheckAddress("--retarget", *cl.retarget, true);
}

int Resume(const CampaignLine& cl, const CommandLine& options, std::istream& in,
           std::ostream& out, std::ostream& err, const Environment& env, SecretMask& mask,
           const TerminalPrompt& prompt) {
  CheckRetarget(cl, mask);
  Invocation inv = PrepareCall(cl, options, in, env, mask, prompt, true);
  Journal journal = Journal::Open(cl.journal);
  // Rows in flight belong to a run that has ended only once no run holds it.
  journal.TakeOver();
  SettleTarget(journal, cl, inv.options, err);
  if (int64_t n = journal.InFlightToUncertain(); n > 0)
    err << "tolumbra: " << n
        << " rows were in flight when the last run stopped; they are uncertain\n";
  if (cl.resendUncertain) {
    if (int64_t n = journal.Settle(std::nullopt, RowState::kPending, Now()); n > 0)
      err << "tolumbra: " << n << " uncertain rows go out again\n";
  }
  if (const int64_t at = journal.Settings().unixdate;
      at != 0 && at <= Now() && journal.CountStates()[RowState::kPending] > 0)
    err << "tolumbra: the campaign's time " << TimeText(at)
        << " has passed; the service delivers the rest at once\n";
  return Send(journal, inv, cl, out, err, mask);
}

int TrackCommand(const CampaignLine& cl, const CommandLine& callOptions, std::istream& in,
                 std::ostream& out, std::ostream& err, const Environment& env, SecretMask& mask,
                 const TerminalPrompt& prompt) {
  CheckRetarget(cl, mask);
  Invocation inv = PrepareCall(cl, callOptions, in, env, mask, prompt, true);
  TrackOptions options;
  options.every = cl.every.value_or(options.every);
  options.forSeconds = cl.forSeconds.value_or(options.forSeconds);
  Journal journal = Journal::Open(cl.journal);
  journal.TakeOver();
  SettleTarget(journal, cl, inv.options, err);
  UseTarget(inv.options, *journal.RecordedTarget());
  auto soap = MakeProxy(inv, err, mask);
  InterruptGuard interrupt;
  TrackLine line(err, IsTerminal(err));
  const TrackSummary summary =
      Track(journal, *soap, std::get<std::u16string>(inv.args[0]), options,
            [&line](const TrackRound& round) { line.Update(round); });
  line.Finish();
  if (inv.options.json) {
    WriteJsonLine(out, Json{{"rounds", summary.rounds},
                            {"changes", summary.changes},
                            {"unfinished", summary.unfinished}});
  } else {
    out << summary.rounds << " rounds, " << summary.changes << " status changes; "
        << summary.unfinished << " messages still to follow\n";
  }
  return summary.interrupted ? kExitInterrupted : kExitReturned;
}

int ReportCommand(const CampaignLine& cl, const CommandLine& options, std::istream& in,
                  std::ostream& out, const Environment& env, SecretMask& mask,
                  const TerminalPrompt& prompt) {
  const bool json = PrepareCall(cl, options, in, env, mask, prompt, false).options.json;
  Journal journal = Journal::OpenForReading(cl.journal);
  if (cl.csv)
    WriteReportCsv(journal, out);
  else
    WriteReport(journal, out, json);
  return kExitReturned;
}

// "3,7,10-20" or "all".
std::optional<std::vector<LineRange>> Lines(const std::string& text, std::string_view option) {
  if (text == "all") return std::nullopt;
  const std::string usage = std::string(option) + " takes 'all' or line numbers and ranges, e.g. 3,7,10-20";
  std::vector<LineRange> lines;
  for (const std::string& item : SplitList(text)) {
    const size_t dash = item.find('-', 1);
    int64_t first = 0, last = 0;
    if (!TryParseInteger(item.substr(0, dash), 64, first) ||
        (dash != std::string::npos && !TryParseInteger(item.substr(dash + 1), 64, last)))
      throw UsageError(usage);
    if (dash == std::string::npos) last = first;
    if (first < 1 || last < first) throw UsageError(usage);
    lines.push_back({first, last});
  }
  if (lines.empty()) throw UsageError(usage);
  return lines;
}

bool Overlap(const std::optional<std::vector<LineRange>>& a,
             const std::optional<std::vector<LineRange>>& b) {
  if (!a || !b) return true;
  for (const LineRange& x : *a)
    for (const LineRange& y : *b)
      if (x.first <= y.last && y.first <= x.last) return true;
  return false;
}

int SettleCommand(const CampaignLine& cl, const CommandLine& options, std::ostream& out,
                  std::ostream& err) {
  if (!cl.settleSent && !cl.settleResend)
    throw UsageError("campaign settle needs --sent LINES|all or --resend LINES|all");
  if (!cl.params.empty() || options.optionsGiven > 0)
    throw UsageError("campaign settle takes only --sent and --resend");
  std::optional<std::optional<std::vector<LineRange>>> sent, resend;
  if (cl.settleSent) sent = Lines(*cl.settleSent, "--sent");
  if (cl.settleResend) resend = Lines(*cl.settleResend, "--resend");
  if (sent && resend && Overlap(*sent, *resend))
    throw UsageError("--sent and --resend name the same rows");
  Journal journal = Journal::Open(cl.journal);
  journal.TakeOver();
  // Rows a killed run left in flight are uncertain, and settled like them.
  journal.InFlightToUncertain();
  int64_t marked = 0, queued = 0;
  if (sent) marked = journal.Settle(*sent, RowState::kSent, Now());
  if (resend) queued = journal.Settle(*resend, RowState::kPending, Now());
  out << marked << " uncertain rows marked sent, " << queued
      << " queued to be sent again; 'campaign resume " << PrintableText(journal.Path())
      << "' sends those\n";
  const int64_t left = journal.CountStates()[RowState::kUncertain];
  if (left > 0) err << "tolumbra: " << left << " rows are still uncertain\n";
  return kExitReturned;
}

int CancelCommand(const CampaignLine& cl, const CommandLine& options, std::istream& in,
                  std::ostream& out, std::ostream& err, const Environment& env, SecretMask& mask,
                  const TerminalPrompt& prompt) {
  Journal journal = Journal::Open(cl.journal);
  journal.TakeOver();
  // Only a scheduled campaign has messages the service may still hold back.
  const bool scheduled = journal.Settings().unixdate != 0;
  Invocation inv = PrepareCall(cl, options, in, env, mask, prompt, scheduled);
  SettleTarget(journal, cl, inv.options, err);
  if (int64_t n = journal.InFlightToUncertain(); n > 0)
    err << "tolumbra: " << n
        << " rows were in flight when the last run stopped; they are uncertain\n";
  std::shared_ptr<v1Soap> soap;
  if (scheduled) {
    UseTarget(inv.options, *journal.RecordedTarget());
    soap = MakeProxy(inv, err, mask);
  }
  CancelSummary summary = CancelCampaign(journal, soap.get(), std::get<std::u16string>(inv.args[0]),
                                         journal.Settings().batch, Now());
  summary.stopReason = mask.Apply(summary.stopReason);
  WriteCancel(summary, inv.options.json, out);
  if (!summary.stopReason.empty()) {
    err << "tolumbra: cancel stopped: " << PrintableText(summary.stopReason) << '\n';
    return kExitCallFailed;
  }
  if (summary.kept > 0) {
    err << "tolumbra: " << summary.kept
        << " messages could not be cancelled; 'campaign report' says why\n";
    return kExitCallFailed;
  }
  return kExitReturned;
}

}  // namespace

bool IsCampaignCommand(std::span<const std::string> args) {
  try {
    return ParseToolLine(args).campaign.has_value();
  } catch (const UsageError& e) {
    return e.Campaign();
  }
}

namespace {

int RunSubcommand(const CampaignLine& cl, const CommandLine& options, std::istream& in,
                  std::ostream& out, std::ostream& err, const Environment& env, SecretMask& mask,
                  const TerminalPrompt& prompt) {
  switch (cl.command) {
    case CampaignCommand::kStart:
      return Start(cl, options, in, out, err, env, mask, prompt);
    case CampaignCommand::kResume:
      return Resume(cl, options, in, out, err, env, mask, prompt);
    case CampaignCommand::kTrack:
      return TrackCommand(cl, options, in, out, err, env, mask, prompt);
    case CampaignCommand::kSettle:
      return SettleCommand(cl, options, out, err);
    case CampaignCommand::kCancel:
      return CancelCommand(cl, options, in, out, err, env, mask, prompt);
    case CampaignCommand::kReport:
      break;
  }
  return ReportCommand(cl, options, in, out, env, mask, prompt);
}

}  // namespace

int RunCampaign(const ToolLine& line, std::istream& in, std::ostream& out, std::ostream& err,
                const Environment& env, TerminalPrompt prompt) {
  SecretMask mask;
  const CampaignLine& cl = *line.campaign;
  try {
    if (line.options.help) {
      out << CampaignHelp();
      return kExitReturned;
    }
    if (cl.subcommand.empty())
      throw UsageError("campaign needs start, resume, track, report, settle or cancel");
    // A dry run may do without a journal.
    if (cl.journal.empty() && !(cl.command == CampaignCommand::kStart && cl.dryRun))
      throw UsageError("campaign " + cl.subcommand + " needs a JOURNAL file");
    return InJournalWords(cl.journal, [&] {
      return RunSubcommand(cl, line.options, in, out, err, env, mask, prompt);
    });
  } catch (const UsageError& e) {
    err << "tolumbra: " << PrintableText(mask.Apply(e.what())) << '\n' << kCampaignHelpHint << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    return ReportError(e, err, mask);
  }
}

}  // namespace tolumbra::cli
