#pragma once

// A campaign, whole, through one door: a dry run, the start that creates its
// journal, resume, track, settle, cancel and the report. Each takes a typed
// options value and returns a typed result; what happens meanwhile reaches
// the caller through one Observer (observer.h, where its threading is told),
// and a stop is asked for through a std::stop_token, never a signal. The
// tool and the campaign window only bind their inputs to these and show the
// results.
//
// Failures are exceptions of the platform's kinds (Exception and its own):
// a journal that is missing or busy, a file that cannot be read, a call
// that fails outside a batch (the credit, a status round).

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/api_key.h"
#include "campaign/cancel.h"
#include "campaign/estimate.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/limits.h"
#include "campaign/line_selection.h"
#include "campaign/observer.h"
#include "campaign/sender.h"
#include "campaign/target.h"
#include "campaign/track.h"
#include "service/service_options.h"

namespace tolumbra::campaign {

// How the calls of a run reach the service, besides where: the run's target
// sets the address, namespace, service and port of `service`.
struct Connection {
  ServiceOptions service;
  ApiKey apikey;
};

// What a start refuses for, or a dry run says a start would.
enum class Refusal {
  kNone,
  kStopRequested,  // asked to stop while reading the receivers
  kBadRows,        // bad rows, and they are not to be kept as skipped
  kShortCredit,    // a priced campaign costs more than the credit
};

struct StartOptions {
  std::string journal;    // a file that must not exist yet; a dry run needs none
  std::string receivers;  // the receivers file
  CampaignSettings settings;
  ImportOptions import;              // its exclusion list and stop are the front door's
  std::vector<std::string> exclude;  // opt-out lists, read with the import's region
  TargetChoice target;
  Connection connection;
  bool allowShortCredit = false;
  std::chrono::steady_clock::duration giveUpAfter = SendOptions{}.giveUpAfter;
};

// Why a start's common text or sender cannot go out.
struct TextRefusal {
  enum Kind {
    kNotATemplate,   // detail: what is wrong with its braces
    kMissingColumn,  // detail: the field no column of the receivers file names
    kMessage,        // detail: why the text cannot go, worded to follow "the text"
    kSender,         // detail: the same for the sender
  } kind;
  std::string detail;
};

// Makes the common text ready before anything is read: a text without
// fields is sent as written, its doubled braces made single; one with fields
// becomes the import's template, its fields checked against the receivers
// file's header. nullopt when text and sender can go out.
std::optional<TextRefusal> PrepareText(StartOptions& options);

struct DryRunResult {
  ImportResult imported;
  std::optional<CreditVerdict> credit;  // not asked when stopped
  Refusal refusal = Refusal::kNone;     // what a start would refuse for
};

// What a start's sending came to, as a report of its journal has it: the
// start's journal is its own, so its sent rows are the ones this run sent.
struct StartFacts {
  std::optional<int64_t> scheduledFor;  // Unix seconds
  std::optional<int64_t> pricePerPart, cost;  // the cost of the parts sent
  bool costTooLarge = false;
  int64_t partsSent = 0;
};

struct StartResult {
  ImportResult imported;
  std::optional<CreditVerdict> credit;  // asked for a priced campaign
  // Anything but kNone: nothing was sent and the journal was removed.
  Refusal refusal = Refusal::kNone;
  SendSummary sent;
  StartFacts facts;  // once sent
};

// The journal's own settings, where a run gives nothing else.
struct RunOverrides {
  std::optional<int64_t> batch, parallel;
  std::optional<double> rate;
  std::optional<std::chrono::steady_clock::duration> giveUpAfter;
};

// Options of the runs that work on an existing journal's target: what the
// run names must be the recorded target, unless `retarget` moves it.
struct JournalRun {
  std::string journal;
  TargetChoice target;
  std::optional<std::string> retarget;  // a service URL the campaign moves to
  Connection connection;
};

struct ResumeOptions : JournalRun {
  RunOverrides run;
  bool resendUncertain = false;  // uncertain rows go out again
};

struct ResumeResult {
  Preparation prepared;
  SendSummary sent;
};

struct TrackCampaignOptions : JournalRun {
  TrackOptions track;
};

struct CancelOptions : JournalRun {};

struct CancelResult {
  Preparation prepared;
  CancelSummary summary;
};

struct SettleOptions {
  std::string journal;
  std::optional<LineSelection> sent, resend;
};

struct SettleResult {
  int64_t markedSent = 0;
  int64_t queued = 0;          // to be sent again by a resume
  int64_t stillUncertain = 0;
};

struct ReportOptions {
  std::string journal;
  TargetChoice target;  // checked against the recorded target
};

// What a journal says, read without changing it; `journal` walks the rows.
struct CampaignReport {
  Journal journal;
  CampaignSummary summary;  // counts, last statuses, parts sent, cost
  std::vector<HistoryEntry> history;
  std::optional<Target> target;         // nullopt for a journal from before targets were kept
  std::optional<int64_t> scheduledFor;  // the delivery time (Unix seconds) of a scheduled campaign
  std::optional<int64_t> pricePerPart;
};

// Reads and checks the receivers as a start does, writes nothing, sends
// nothing, and asks the credit (when not stopped).
DryRunResult DryRunCampaign(const StartOptions& options, Observer& observer,
                            std::stop_token stop = {});

// Creates the journal, reads the receivers into it, checks the credit of a
// priced campaign and sends. A start that refuses, is stopped while reading,
// or fails before sending removes the journal it made.
StartResult StartCampaign(const StartOptions& options, Observer& observer,
                          std::stop_token stop = {});

// Sends what is pending, after rows a stopped run left in flight are made
// uncertain (and, when asked, the uncertain ones pending again).
ResumeResult ResumeCampaign(const ResumeOptions& options, Observer& observer,
                            std::stop_token stop = {});

TrackSummary TrackCampaign(const TrackCampaignOptions& options, Observer& observer,
                           std::stop_token stop = {});

// The operator's word on uncertain rows, in one transaction: all of it or,
// when a line named is not an uncertain row, nothing.
SettleResult SettleCampaign(const SettleOptions& options);

// Whether a cancel asks the service to take messages back (a scheduled
// campaign), and so needs the API key.
bool CancelAsksService(const std::string& journal);

CancelResult CancelCampaign(const CancelOptions& options, Observer& observer);

CampaignReport ReportCampaign(const ReportOptions& options);

}  // namespace tolumbra::campaign
