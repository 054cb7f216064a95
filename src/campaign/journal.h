#pragma once

// The journal of one campaign, an SQLite database: the campaign's settings,
// every receiver row with its state, the batches they went out in, their
// message identifiers and every delivery status seen. Write-ahead logging
// with full syncs, so what is committed survives a killed process.
//
// A row moves pending -> in flight (committed before its request can leave)
// -> sent, back to pending (nothing can have been sent) or uncertain (the
// request may have reached the service). Bad rows kept by --skip-bad-rows are
// skipped, rows on an opt-out list excluded, and rows the operator called
// off before they went (or the service took back) cancelled. The API key is
// never stored.
//
// A batch is claimed with one write (its row in `batches` names its lines)
// and its outcome recorded with one (its rows' state, reason and message
// identifiers together); a row it claimed follows the latest batch that
// claimed it, until something is done to that row alone (settle, cancel, a
// reason), which gives the row values of its own. The view `receivers`
// shows every row as it stands. A journal of an earlier schema version is
// upgraded by Open; one of a newer version, with rows in unknown states or
// with settings out of the command line's bounds, is refused.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "campaign/limits.h"
#include "campaign/target.h"
#include "contract/service_status.h"
#include "platform/file_lock.h"
#include "platform/sqlite_db.h"

namespace tolumbra::campaign {

enum class RowState { kPending, kInFlight, kSent, kUncertain, kSkipped, kExcluded, kCancelled };
inline constexpr RowState kRowStates[] = {RowState::kPending,   RowState::kInFlight,
                                          RowState::kSent,      RowState::kUncertain,
                                          RowState::kSkipped,   RowState::kExcluded,
                                          RowState::kCancelled};
std::string_view StateName(RowState state);

struct CampaignSettings {
  std::string message;  // common text, UTF-8; a row's own text takes its place
  std::string sender;   // common sender; a row's own sender takes its place
  int64_t batch = limits::kDefaultBatch;
  int64_t parallel = limits::kDefaultParallel;
  double rate = 0;  // messages per second; 0: no limit
  int64_t msgmode = 1;
  // Delivery statuses after which a message is no longer followed.
  std::vector<int32_t> finalStatuses{std::begin(limits::kDefaultFinalStatuses),
                                     std::end(limits::kDefaultFinalStatuses)};
  // Refusals that mean "not now": the rows wait and go again.
  std::vector<int32_t> retryStatuses{StatusCode(ServiceStatus::TooManyMessages)};
  // When the service is to deliver (Unix seconds), sent as every call's
  // unixdate; 0: at once.
  int64_t unixdate = 0;
  // Rials per SMS part, when the operator gave a price: the report's cost.
  std::optional<int64_t> pricePerPart;
};

// One receiver of a batch, with the text and sender it gets.
struct OutgoingRow {
  int64_t line = 0;
  std::string receiver, message, sender;
};

struct Batch {
  int64_t id = 0;
  std::vector<OutgoingRow> rows;  // in line order
};

struct StateCounts {
  int64_t counts[std::size(kRowStates)] = {};
  // Rows in states this program does not know, by name: a journal of a
  // newer program, or a crafted one.
  std::vector<std::pair<std::string, int64_t>> unknown;
  int64_t& operator[](RowState s) { return counts[static_cast<size_t>(s)]; }
  int64_t operator[](RowState s) const { return counts[static_cast<size_t>(s)]; }
  int64_t Total() const;
};

// One row as the report shows it.
struct RowReport {
  int64_t line = 0;
  std::string receiver;
  std::string number;  // E.164; empty for a skipped row
  std::string text;    // what is (or was) sent; empty for a skipped or excluded row
  std::optional<int64_t> messageId;
  std::string state;
  std::optional<int64_t> lastStatus;
  std::optional<int64_t> sentAt, statusAt;  // Unix seconds
  std::string reason;  // why a row was skipped, excluded, cancelled or left uncertain
  std::optional<int64_t> batch;
};

// One thing the operator did to a campaign after its start.
struct HistoryEntry {
  int64_t at = 0;  // Unix seconds
  std::string event, detail;
};

// Lines from `first` to `last`, both included.
struct LineRange {
  int64_t first = 0, last = 0;
};

class Journal final {
 public:
  // A new journal; fails when the file exists already.
  static Journal Create(const std::string& path, const CampaignSettings& settings,
                        const Target& target);
  // A journal that no file keeps, gone when it is: what a dry run fills.
  static Journal CreateScratch(const CampaignSettings& settings, const Target& target);
  // An existing journal; fails for a missing file or one that is no journal.
  static Journal Open(const std::string& path);
  // An existing journal for reports only: nothing in the file changes.
  static Journal OpenForReading(const std::string& path);
  // Makes this the one run that sends or tracks from the journal, until it
  // ends: another run of the tool fails at once. Reports may still read it.
  void TakeOver();

  const CampaignSettings& Settings() const noexcept { return settings_; }
  // nullopt for a journal made before targets were recorded.
  const std::optional<Target>& RecordedTarget() const noexcept { return target_; }
  // Records where the campaign sends from now on, with the change in the
  // history when one was recorded before.
  void Retarget(const Target& target, int64_t now);

  void AddHistory(std::string_view event, std::string_view detail, int64_t now);
  std::vector<HistoryEntry> History();
  const std::string& Path() const noexcept { return db_->Path(); }
  sqlite::Database& Database() noexcept { return *db_; }

  // Receiver rows, added inside an import transaction of the caller's.
  // `receiver` as the file spells it (what is sent), `number` its E.164 form.
  void AddRow(int64_t line, std::string_view receiver, std::string_view number,
              const std::optional<std::string>& message, const std::optional<std::string>& sender);
  void AddSkippedRow(int64_t line, std::string_view receiver, std::string_view reason);
  void AddExcludedRow(int64_t line, std::string_view receiver, std::string_view number,
                      std::string_view reason);
  // Marks the rows as all read in, inside the import's transaction: a start
  // killed before this left a journal that resume refuses.
  void MarkComplete();
  // The line and the spelling of an earlier row (not a skipped one) with
  // this number (E.164).
  std::optional<std::pair<int64_t, std::string>> FirstWithNumber(std::string_view number);

  // Rows left in flight by a run that did not finish become uncertain: their
  // request may have left. Returns how many.
  int64_t InFlightToUncertain();
  // The operator's word on uncertain rows, all of them or those on `lines`:
  // sent (seen on the service's panel) or pending (to be sent once more).
  // Recorded in the history. Fails, changing nothing, when a line named is
  // not an uncertain row. Returns how many rows changed.
  int64_t Settle(const std::optional<std::vector<LineRange>>& lines, RowState to, int64_t now);

  // The three below run inside the caller's transaction, so that one commit
  // can record the outcomes that came back and the batches about to leave.
  //
  // Takes up to `size` pending rows (lowest lines first) into a new batch and
  // marks them in flight; its request may leave once that is committed.
  // nullopt when nothing is pending.
  std::optional<Batch> ClaimBatch(int64_t size, int64_t now);
  // The service accepted the batch: one identifier per row, in row order.
  void RecordSent(const Batch& batch, const std::vector<int64_t>& ids, int64_t now);
  // The rows go back to `state` (pending or uncertain), with why.
  void RecordReturned(const Batch& batch, RowState state, std::string_view outcome,
                      std::optional<int32_t> status, std::string_view detail, int64_t now);

  // The operator calls the campaign off: every pending row becomes
  // cancelled, recorded in the history. Returns how many.
  int64_t CancelPending(int64_t now);
  // The service took a sent message back: the row is cancelled, with its
  // status (4) recorded as seen. Runs inside the caller's transaction.
  void RecordCancelled(int64_t line, int32_t status, int64_t now);
  // Why a row keeps its state (the service would not cancel it).
  void SetReason(int64_t line, std::string_view reason);

  StateCounts CountStates();
  // Rows sent whose last status is not final, after `afterLine`, line order.
  std::vector<std::pair<int64_t, int64_t>> Unfinished(int64_t afterLine, int64_t limit);
  int64_t CountUnfinished();
  // Records a status seen for a row when it differs from its last one;
  // true when it did.
  bool RecordStatus(int64_t line, int32_t status, int64_t now);
  // Count of sent rows by last status (nullopt: none seen yet), status order.
  std::vector<std::pair<std::optional<int64_t>, int64_t>> CountLastStatuses();
  // Every row in line order; with `onlyState`, rows in that state only.
  void ForEachRow(const std::function<void(const RowReport&)>& visit,
                  std::optional<RowState> onlyState = std::nullopt);
  // A page of rows for a table: in line order, those with lines after
  // `afterLine`, past the first `skip` of them, at most `limit`; with
  // `onlyState`, in that state only; with `search`, those whose receiver or
  // number holds it. Walking on from the last line read keeps each page as
  // quick as the first.
  struct RowFilter {
    std::optional<RowState> onlyState;
    std::string search;
  };
  std::vector<RowReport> ReadRows(const RowFilter& filter, int64_t afterLine, int64_t skip,
                                  int64_t limit);
  int64_t CountRows(const RowFilter& filter);

  Journal(Journal&&) = default;

 private:
  explicit Journal(std::unique_ptr<sqlite::Database> db) : db_(std::move(db)) {}
  void Fill(const CampaignSettings& settings, const Target& target);
  void LoadSettings(bool requireComplete);
  void CheckSettings() const;
  // Fails, naming them, for rows in states this program does not know.
  void RefuseUnknownStates();
  void CheckTables();
  // The pending rows, lowest lines first, as the claims take them: read from
  // the journal a page at a time as the claims reach them, with the rows
  // that came back kept here; read again from the start after the
  // operator's word changed rows.
  std::vector<int64_t> TakePending(int64_t size);
  void ReadPendingPage();
  void ForgetPending() noexcept;
  // Keeps the counts read last in step with a batch's rows moving.
  void Moved(int64_t rows, RowState from, RowState to) noexcept;
  // The name to read every row as it stands from: this connection's view.
  std::string RowsView();
  // Rows read as sent with an identifier, line order: what track and cancel
  // go through, looked at again one by one.
  void ReadSentRows();
  std::optional<int64_t> StillUnfinished(int64_t line, int64_t messageId);
  bool ReadSetting(const std::string& name, const std::string& value);
  // Whether the file's header carries the journal's mark; fails for a file
  // that is missing or marked as something else.
  static bool IsMarked(const std::string& path);
  void WriteTarget(const Target& target);

  std::unique_ptr<FileLock> lock_;
  std::unique_ptr<sqlite::Database> db_;
  CampaignSettings settings_;
  std::optional<Target> target_;
  // Journals from before numbers were read, and before the history was kept,
  // lack these; a read-only report does without them.
  bool hasNumber_ = true, hasHistory_ = true;
  int64_t version_ = 0;
  bool pendingRead_ = false, pendingAll_ = false;
  std::optional<sqlite::Statement> pendingPage_;
  std::vector<int64_t> pending_;  // the page read last
  size_t pendingAt_ = 0;
  int64_t pendingAfter_ = 0;      // the last line read
  std::set<int64_t> returned_;
  // Pending rows that keep their own values rather than follow a batch.
  std::set<int64_t> ownValues_;
  bool sentRead_ = false, claimsRead_ = false;
  // The states counted last, kept in step by the batches' moves: the only
  // writer of the journal is this object.
  std::optional<StateCounts> counts_;
  std::vector<std::pair<int64_t, int64_t>> sentRows_;
  // The import runs these once per row: prepared once.
  std::optional<sqlite::Statement> addRow_, addSkipped_, addExcluded_, lineOf_;
  // The sender runs these once per batch.
  std::optional<sqlite::Statement> claimRange_, claimLine_, claim_, sent_, rowNow_;
};

}  // namespace tolumbra::campaign
