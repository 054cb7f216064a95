#include "cli/campaign_command.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <variant>
#include <vector>

#include "campaign/import.h"
#include "campaign/interrupt.h"
#include "campaign/journal.h"
#include "campaign/journal_words.h"
#include "campaign/sender.h"
#include "campaign/track.h"
#include "cli/call_setup.h"
#include "cli/campaign_progress.h"
#include "cli/campaign_report.h"
#include "cli/campaign_target.h"
#include "cli/command_line.h"
#include "cli/error_report.h"
#include "cli/help_text.h"
#include "cli/printable_text.h"
#include "cli/result_output.h"
#include "cli/usage_error.h"
#include "cli/value_reader.h"
#include "platform/ascii_case.h"
#include "platform/integer_text.h"
#include "platform/phone_number.h"
#include "platform/utf.h"

namespace tolumbra::cli {

namespace {

using namespace tolumbra::campaign;

enum Sub : unsigned { kStart = 1, kResume = 2, kTrack = 4, kReport = 8, kSettle = 16 };

struct CampaignLine {
  bool help = false;
  bool skipBadRows = false;
  bool resendUncertain = false;
  bool csv = false;
  std::optional<std::string> receivers, message, sender, batch, parallel, rate, finalStatuses,
      every, forSeconds, retarget, settleSent, settleResend, region, maxLength, giveUpAfter;
  std::string subcommand, journal;
  std::vector<std::string> callArgs;  // the tool's own options, for its parser
  std::vector<std::string> params;    // NAME=VALUE after the journal
};

struct CampaignOption {
  std::string_view name, valueName, help;
  std::variant<bool CampaignLine::*, std::optional<std::string> CampaignLine::*> target;
  unsigned subcommands;
};

using L = CampaignLine;
constexpr CampaignOption kCampaignOptions[] = {
    {"--receivers", "FILE", "CSV with a header row: receiver, optionally message, sender",
     &L::receivers, kStart},
    {"--message", "TEXT", "the text for every row without its own (@FILE reads it from FILE)",
     &L::message, kStart},
    {"--sender", "NUMBER", "the sender for every row without its own", &L::sender, kStart},
    {"--batch", "N", "receivers per SendArrayByApikey call (default 100)", &L::batch,
     kStart | kResume},
    {"--parallel", "K", "calls at once, each on its own connection (default 4)", &L::parallel,
     kStart | kResume},
    {"--rate", "R", "at most R messages per second (default: no limit)", &L::rate,
     kStart | kResume},
    {"--skip-bad-rows", "", "send the good rows, keeping bad ones as skipped", &L::skipBadRows,
     kStart},
    {"--final-statuses", "LIST", "delivery statuses no longer followed by track (default 3,4)",
     &L::finalStatuses, kStart},
    {"--resend-uncertain", "", "send uncertain rows again (they may arrive twice)",
     &L::resendUncertain, kResume},
    {"--every", "SECONDS", "seconds between status rounds (default 10)", &L::every, kTrack},
    {"--for", "SECONDS", "stop following after this long (default 600)", &L::forSeconds, kTrack},
    {"--region", "CODE",
     "the country whose numbering plan reads receivers written without a country code "
     "(default IR)",
     &L::region, kStart},
    {"--max-length", "N", "a text longer than N characters is a bad row (default 4096)",
     &L::maxLength, kStart},
    {"--give-up-after", "SECONDS",
     "how long a busy service may refuse every call at one message per call before the "
     "campaign stops (default 60)",
     &L::giveUpAfter, kStart | kResume},
    {"--retarget", "URL",
     "move the campaign to the service at URL (recorded in the journal's history)", &L::retarget,
     kResume | kTrack},
    {"--sent", "LINES|all", "mark these uncertain rows as sent (checked on the service's panel)",
     &L::settleSent, kSettle},
    {"--resend", "LINES|all", "queue these uncertain rows to be sent once more", &L::settleResend,
     kSettle},
    {"--csv", "", "one CSV line per row; a cell starting with = + - @, a tab or a carriage "
     "return gets a leading apostrophe, so that a spreadsheet shows it as text",
     &L::csv, kReport},
};

constexpr std::string_view kCampaignUsage =
    "usage: tolumbra [options] campaign start JOURNAL --receivers FILE [--message TEXT|@FILE]\n"
    "                  [--sender NUMBER] [--batch N] [--parallel K] [--rate R]\n"
    "                  [--skip-bad-rows] [--final-statuses LIST] [--region CODE]\n"
    "                  [--max-length N] [--give-up-after SECONDS] [apikey=KEY|@FILE|-]\n"
    "       tolumbra [options] campaign resume JOURNAL [--resend-uncertain] [--retarget URL]\n"
    "                  [--batch N] [--parallel K] [--rate R] [--give-up-after SECONDS]\n"
    "                  [apikey=...]\n"
    "       tolumbra [options] campaign track JOURNAL [--every SECONDS] [--for SECONDS]\n"
    "                  [--retarget URL] [apikey=...]\n"
    "       tolumbra [options] campaign report JOURNAL [--csv]\n"
    "       tolumbra campaign settle JOURNAL [--sent LINES|all] [--resend LINES|all]\n"
    "\n"
    "The journal (an SQLite file) holds the settings and every row's state; the API key\n"
    "is never stored in it and comes as for any call (apikey=... or TOLUMBRA_APIKEY).\n"
    "A batch is committed as in flight before its request leaves. Rows of a call that\n"
    "failed before its request was sent stay pending; rows of a call whose request may\n"
    "have reached the service are uncertain and are not sent again by resume unless\n"
    "--resend-uncertain says so, or 'campaign settle' settles them. Ctrl-C lets the\n"
    "calls in flight finish and stops.\n"
    "\n"
    "The start records the campaign's target (service URL, description or endpoint,\n"
    "service, port, namespace) in the journal; resume and track use it and refuse an\n"
    "option that names another one, unless --retarget URL moves the campaign.\n"
    "LINES is a comma list of line numbers and ranges, e.g. 3,7,10-20.\n"
    "\n"
    "Campaign options:\n";

constexpr std::string_view kCampaignHelpHint =
    "Try 'tolumbra campaign --help' for more information.";

const CampaignOption* FindCampaignOption(std::string_view name) {
  for (const auto& o : kCampaignOptions)
    if (o.name == name) return &o;
  return nullptr;
}

bool TakesValue(const OptionSpec& o) {
  return std::holds_alternative<std::optional<std::string> CommandLine::*>(o.target);
}

std::string CampaignHelp() {
  std::string text(kCampaignUsage);
  for (const auto& o : kCampaignOptions) AppendOptionHelp(text, o.name, o.valueName, o.help);
  text += "\nThe tool's options (tolumbra --help) apply as well, --dump excepted.\n";
  return text;
}

CampaignLine ParseCampaignLine(std::span<const std::string> args) {
  CampaignLine cl;
  bool optionsEnded = false;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      inlineValue = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    if (const CampaignOption* option = FindCampaignOption(name)) {
      SetOption(cl, option->target, name, std::move(inlineValue), args, i);
      continue;
    }
    const OptionSpec* tool = FindOption(name);
    if (!tool) throw UsageError("unknown option '" + std::string(name) + "'");
    if (tool->name == "--help") {
      cl.help = true;
      continue;
    }
    if (tool->name == "--dump") throw UsageError("--dump is not available for campaigns");
    cl.callArgs.push_back(arg);
    if (TakesValue(*tool) && !inlineValue && i + 1 < args.size()) cl.callArgs.push_back(args[++i]);
  }
  // positional[0] is "campaign".
  if (positional.size() > 1) cl.subcommand = positional[1];
  if (positional.size() > 2) cl.journal = positional[2];
  for (size_t i = 3; i < positional.size(); ++i) cl.params.push_back(positional[i]);
  return cl;
}

unsigned SubcommandBit(std::string_view name) {
  if (name == "start") return kStart;
  if (name == "resume") return kResume;
  if (name == "track") return kTrack;
  if (name == "report") return kReport;
  if (name == "settle") return kSettle;
  return 0;
}

void CheckOptionsFit(const CampaignLine& cl, unsigned sub) {
  for (const auto& o : kCampaignOptions) {
    bool given = std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), bool L::*>)
            return cl.*member;
          else
            return (cl.*member).has_value();
        },
        o.target);
    if (given && !(o.subcommands & sub))
      throw UsageError(std::string(o.name) + " is not an option of 'campaign " + cl.subcommand +
                       "'");
  }
}

int64_t WholeNumber(const std::optional<std::string>& text, std::string_view name, int64_t fallback,
                    int64_t lowest, int64_t highest) {
  if (!text) return fallback;
  int64_t n = 0;
  if (!TryParseInteger(*text, 64, n) || n < lowest || n > highest)
    throw UsageError(std::string(name) + " takes a whole number from " + std::to_string(lowest) +
                     " to " + std::to_string(highest));
  return n;
}

double Seconds(const std::optional<std::string>& text, std::string_view name, double fallback,
               double lowest) {
  if (!text) return fallback;
  double value = 0;
  auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || p != text->data() + text->size() || !(value >= lowest) || value > 1e9)
    throw UsageError(std::string(name) + " takes a number of at least " +
                     std::to_string(static_cast<int64_t>(lowest)));
  return value;
}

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
Invocation PrepareCall(const CampaignLine& cl, std::istream& in, const Environment& env,
                       SecretMask& mask, const TerminalPrompt& prompt, bool needsKey) {
  std::vector<std::string> callArgs = cl.callArgs;
  callArgs.push_back("SendArrayByApikey");
  for (const std::string& p : cl.params) {
    if (!StartsWithIgnoringAsciiCase(p, "apikey="))
      throw UsageError("only apikey=VALUE may follow the journal");
    callArgs.push_back(p);
  }
  Invocation inv = Prepare(ParseCommandLine(callArgs), in, env, mask, prompt);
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
    out << "{\"rows\":" << counts.Total();
    for (RowState s : kRowStates) {
      std::string key(StateName(s));
      for (char& c : key)
        if (c == ' ') c = '_';
      out << ",\"" << key << "\":" << counts[s];
    }
    out << ",\"done_this_run\":" << run.done << ",\"seconds\":" << seconds
        << ",\"messages_per_second\":" << rate << ",\"stopped\":"
        << (run.stopReason.empty() ? "null" : JsonString(Utf8ToUtf16(mask.Apply(run.stopReason))))
        << "}\n";
    return;
  }
  out << "sent " << counts[RowState::kSent] << " of " << counts.Total() << " rows (pending "
      << counts[RowState::kPending] << ", uncertain " << counts[RowState::kUncertain]
      << ", skipped " << counts[RowState::kSkipped] << "); this run " << run.done << " in "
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
  options.batch = WholeNumber(cl.batch, "--batch", settings.batch, 1, 100000);
  options.parallel = WholeNumber(cl.parallel, "--parallel", settings.parallel, 1, 64);
  options.rate = cl.rate ? Seconds(cl.rate, "--rate", 0, 0.001) : settings.rate;
  options.giveUpAfter = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(Seconds(cl.giveUpAfter, "--give-up-after", 60, 1)));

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

int Start(const CampaignLine& cl, std::istream& in, std::ostream& out, std::ostream& err,
          const Environment& env, SecretMask& mask, const TerminalPrompt& prompt) {
  if (!cl.receivers) throw UsageError("campaign start needs --receivers FILE");
  CampaignSettings settings;
  if (cl.sender) settings.sender = *cl.sender;
  settings.batch = WholeNumber(cl.batch, "--batch", settings.batch, 1, 100000);
  settings.parallel = WholeNumber(cl.parallel, "--parallel", settings.parallel, 1, 64);
  settings.rate = Seconds(cl.rate, "--rate", 0, 0.001);
  if (cl.finalStatuses) settings.finalStatuses = StatusList(*cl.finalStatuses, "--final-statuses");
  ImportOptions import;
  import.keepBadRows = cl.skipBadRows;
  import.maxLength = WholeNumber(cl.maxLength, "--max-length", import.maxLength, 1, 1 << 20);
  if (cl.region) {
    if (!phone::IsKnownRegion(*cl.region))
      throw UsageError("--region takes a region code of the phone number library, e.g. IR or DE");
    import.region = *cl.region;
  }
  Seconds(cl.giveUpAfter, "--give-up-after", 60, 1);  // checked before anything is made
  Invocation inv = PrepareCall(cl, in, env, mask, prompt, true);
  if (cl.message) {
    // The key may have taken standard input already; then "-" cannot serve.
    ValueReader reader(in);
    settings.message = reader.Resolve("--message", *cl.message);
    if (settings.message.empty()) throw UsageError("--message is empty");
    if (auto problem = TextProblem(settings.message, import.maxLength))
      throw UsageError("the text of --message " + *problem);
  }
  if (auto problem = TextProblem(settings.sender, import.maxLength))
    throw UsageError("--sender " + *problem);
  const Target target = TargetOf(inv.options);

  // One guard from the import to the end of the sending: a signal between
  // the two is not lost.
  InterruptGuard interrupt;
  std::optional<Journal> journal;
  const bool existedBefore = std::filesystem::exists(cl.journal);
  try {
    journal.emplace(Journal::Create(cl.journal, settings, target));
    journal->TakeOver();
    const ImportResult imported =
        ImportReceivers(*journal, *cl.receivers, import, [&](const BadRow& bad) {
          err << "tolumbra: " << PrintableText(*cl.receivers) << " line " << bad.line << ": "
              << PrintableText(bad.reason) << '\n';
        });
    if (imported.interrupted) {
      journal.reset();
      RemoveJournal(cl.journal);
      err << "tolumbra: campaign start interrupted while reading the receivers; nothing was "
             "sent and the journal was removed\n";
      return kExitInterrupted;
    }
    if (imported.bad > 0 && !cl.skipBadRows) {
      journal.reset();
      RemoveJournal(cl.journal);
      err << "tolumbra: " << imported.bad << " bad rows in " << PrintableText(*cl.receivers)
          << "; nothing was sent (--skip-bad-rows sends the others)\n";
      return kExitCallFailed;
    }
  } catch (const std::exception&) {
    // A journal this run made and could not fill is removed; an existing one
    // (Create refused it) is left alone.
    journal.reset();
    if (!existedBefore) RemoveJournal(cl.journal);
    throw;
  }
  return Send(*journal, inv, cl, out, err, mask);
}

int Resume(const CampaignLine& cl, std::istream& in, std::ostream& out, std::ostream& err,
           const Environment& env, SecretMask& mask, const TerminalPrompt& prompt) {
  Invocation inv = PrepareCall(cl, in, env, mask, prompt, true);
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
  return Send(journal, inv, cl, out, err, mask);
}

int TrackCommand(const CampaignLine& cl, std::istream& in, std::ostream& out, std::ostream& err,
                 const Environment& env, SecretMask& mask, const TerminalPrompt& prompt) {
  Invocation inv = PrepareCall(cl, in, env, mask, prompt, true);
  TrackOptions options;
  options.every = Seconds(cl.every, "--every", options.every, 1);
  options.forSeconds = Seconds(cl.forSeconds, "--for", options.forSeconds, 0);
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
    out << "{\"rounds\":" << summary.rounds << ",\"changes\":" << summary.changes
        << ",\"unfinished\":" << summary.unfinished << "}\n";
  } else {
    out << summary.rounds << " rounds, " << summary.changes << " status changes; "
        << summary.unfinished << " messages still to follow\n";
  }
  return summary.interrupted ? kExitInterrupted : kExitReturned;
}

int ReportCommand(const CampaignLine& cl, std::istream& in, std::ostream& out,
                  const Environment& env, SecretMask& mask, const TerminalPrompt& prompt) {
  const bool json = PrepareCall(cl, in, env, mask, prompt, false).options.json;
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

int SettleCommand(const CampaignLine& cl, std::ostream& out, std::ostream& err) {
  if (!cl.settleSent && !cl.settleResend)
    throw UsageError("campaign settle needs --sent LINES|all or --resend LINES|all");
  if (!cl.params.empty() || !cl.callArgs.empty())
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

}  // namespace

bool IsCampaignCommand(std::span<const std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return i + 1 < args.size() && args[i + 1] == "campaign";
    if (arg.size() < 2 || arg[0] != '-') return arg == "campaign";
    const OptionSpec* tool = FindOption(std::string_view(arg).substr(0, arg.find('=')));
    if (tool && TakesValue(*tool) && arg.find('=') == std::string::npos) ++i;
  }
  return false;
}

namespace {

int RunSubcommand(const CampaignLine& cl, unsigned sub, std::istream& in, std::ostream& out,
                  std::ostream& err, const Environment& env, SecretMask& mask,
                  const TerminalPrompt& prompt) {
  switch (sub) {
    case kStart:
      return Start(cl, in, out, err, env, mask, prompt);
    case kResume:
      return Resume(cl, in, out, err, env, mask, prompt);
    case kTrack:
      return TrackCommand(cl, in, out, err, env, mask, prompt);
    case kSettle:
      return SettleCommand(cl, out, err);
    default:
      return ReportCommand(cl, in, out, env, mask, prompt);
  }
}

}  // namespace

int RunCampaign(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, const Environment& env, TerminalPrompt prompt) {
  SecretMask mask;
  try {
    const CampaignLine cl = ParseCampaignLine(args);
    if (cl.help || cl.subcommand.empty()) {
      if (!cl.help) throw UsageError("campaign needs start, resume, track, report or settle");
      out << CampaignHelp();
      return kExitReturned;
    }
    const unsigned sub = SubcommandBit(cl.subcommand);
    if (!sub) throw UsageError("unknown campaign command '" + cl.subcommand + "'");
    if (cl.journal.empty()) throw UsageError("campaign " + cl.subcommand + " needs a JOURNAL file");
    CheckOptionsFit(cl, sub);
    return InJournalWords(cl.journal,
                          [&] { return RunSubcommand(cl, sub, in, out, err, env, mask, prompt); });
  } catch (const UsageError& e) {
    err << "tolumbra: " << PrintableText(mask.Apply(e.what())) << '\n' << kCampaignHelpHint << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    return ReportError(e, err, mask);
  }
}

}  // namespace tolumbra::cli
