#include "campaign/journal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <sstream>

#include "campaign/limits.h"
#include "platform/exception.h"
#include "platform/file_path.h"

namespace tolumbra::campaign {

namespace {

// The receiver rows keep what the import read and what was done to each row
// alone; a row a batch claimed (batch NULL, state pending) takes its state,
// reason and identifier from the latest batch naming it. The view
// `receivers` shows every row as it stands; an update through it writes the
// row's own values, which from then on stand for it.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE final_statuses(status INTEGER PRIMARY KEY);
CREATE TABLE retry_statuses(status INTEGER PRIMARY KEY);
CREATE TABLE batches(
  id INTEGER PRIMARY KEY,
  size INTEGER NOT NULL,
  started INTEGER NOT NULL,
  finished INTEGER,
  outcome TEXT NOT NULL,
  status INTEGER,
  detail TEXT,
  lines TEXT,
  row_state TEXT,
  row_reason TEXT);
CREATE TABLE receiver_rows(
  line INTEGER PRIMARY KEY,
  receiver TEXT NOT NULL,
  number TEXT,
  message TEXT,
  sender TEXT,
  state TEXT NOT NULL,
  reason TEXT,
  batch INTEGER REFERENCES batches(id),
  messageid INTEGER,
  sent_at INTEGER,
  last_status INTEGER,
  status_at INTEGER);
CREATE INDEX receivers_by_state ON receiver_rows(state, line);
CREATE INDEX receivers_by_number ON receiver_rows(number);
CREATE TABLE statuses(
  line INTEGER NOT NULL REFERENCES receiver_rows(line),
  status INTEGER NOT NULL,
  seen INTEGER NOT NULL);
)sql";

// A batch's `lines` name its rows: [line, ...] when claimed, [[line,
// messageid], ...] once the service accepted it; its rows' state and reason
// are `row_state` and `row_reason`. Each claimed line is looked up by key
// (the cross joins keep that order), the other rows are the table's own.
constexpr std::string_view kRowsView = R"sql(
CREATE VIEW receivers AS
WITH claims(line, batch, messageid) AS (
  SELECT iif(j.type = 'array', j.value ->> 0, j.value), b.id,
         iif(j.type = 'array', j.value ->> 1, NULL)
  FROM batches AS b, json_each(b.lines) AS j WHERE b.lines IS NOT NULL),
latest(line, batch, messageid) AS (
  SELECT line, max(batch), messageid FROM claims GROUP BY line)
SELECT line, receiver, number, message, sender, state, reason, batch, messageid, sent_at,
       last_status, status_at
FROM receiver_rows
WHERE batch IS NOT NULL OR state <> 'pending' OR line NOT IN (SELECT line FROM latest)
UNION ALL
SELECT r.line, r.receiver, r.number, r.message, r.sender, b.row_state, b.row_reason, b.id,
       l.messageid, iif(b.row_state = 'sent', b.finished, NULL), r.last_status, r.status_at
FROM latest AS l CROSS JOIN receiver_rows AS r ON r.line = l.line
CROSS JOIN batches AS b ON b.id = l.batch
WHERE r.batch IS NULL AND r.state = 'pending';
CREATE TRIGGER receivers_update INSTEAD OF UPDATE ON receivers BEGIN
  UPDATE receiver_rows SET receiver = NEW.receiver, number = NEW.number, message = NEW.message,
    sender = NEW.sender, state = NEW.state, reason = NEW.reason, batch = NEW.batch,
    messageid = NEW.messageid, sent_at = NEW.sent_at, last_status = NEW.last_status,
    status_at = NEW.status_at
  WHERE line = OLD.line;
END;
)sql";

// The same rows for this program's own reads, on its own connection: the
// latest batch of each claimed line in a table keyed by line, filled once
// from the batches and again after they change, so that a row is found by
// key rather than through the whole of the claims each time.
constexpr std::string_view kOwnRowsView = R"sql(
CREATE TEMP TABLE IF NOT EXISTS claims(line INTEGER PRIMARY KEY, batch INTEGER, messageid INTEGER);
CREATE TEMP VIEW IF NOT EXISTS rows_now AS
SELECT r.line AS line, r.receiver AS receiver, r.number AS number, r.message AS message,
       r.sender AS sender,
       iif(c.batch IS NULL, r.state, b.row_state) AS state,
       iif(c.batch IS NULL, r.reason, b.row_reason) AS reason,
       iif(c.batch IS NULL, r.batch, c.batch) AS batch,
       iif(c.batch IS NULL, r.messageid, c.messageid) AS messageid,
       iif(c.batch IS NULL, r.sent_at, iif(b.row_state = 'sent', b.finished, NULL)) AS sent_at,
       r.last_status AS last_status, r.status_at AS status_at, r.batch IS NOT NULL AS own
FROM receiver_rows AS r
LEFT JOIN temp.claims AS c ON c.line = r.line AND r.batch IS NULL AND r.state = 'pending'
LEFT JOIN batches AS b ON b.id = c.batch;
DELETE FROM temp.claims;
INSERT OR REPLACE INTO temp.claims
  SELECT iif(j.type = 'array', j.value ->> 0, j.value), b.id,
         iif(j.type = 'array', j.value ->> 1, NULL)
  FROM batches AS b, json_each(b.lines) AS j WHERE b.lines IS NOT NULL ORDER BY b.id;
)sql";

// A row takes its values as they stand for its own, e.g. before its state or
// reason is set by itself: `v` is the row as it stands.
constexpr std::string_view kOwnValues =
    "batch = v.batch, messageid = v.messageid, sent_at = v.sent_at";

// Journals of version 0 kept each row's state in the row itself: their
// table becomes the rows' own values, which is what they are.
constexpr std::string_view kUpgradeFrom0 = R"sql(
ALTER TABLE receivers RENAME TO receiver_rows;
ALTER TABLE batches ADD COLUMN lines TEXT;
ALTER TABLE batches ADD COLUMN row_state TEXT;
ALTER TABLE batches ADD COLUMN row_reason TEXT;
)sql";

// The schema this program writes; 0 is a journal from before versions.
constexpr int64_t kSchemaVersion = 1;

// Journals made before the history was kept get it when a run opens them.
constexpr std::string_view kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS history(
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  event TEXT NOT NULL,
  detail TEXT NOT NULL);
)sql";

struct TargetField {
  std::string_view name;
  std::string Target::*member;
};
constexpr TargetField kTargetFields[] = {
    {"target_service_url", &Target::serviceUrl}, {"target_namespace", &Target::serviceNamespace},
    {"target_endpoint", &Target::endpoint},      {"target_description", &Target::description},
    {"target_service", &Target::service},        {"target_port", &Target::port},
};
constexpr std::string_view kTargetMode = "target_mode";

std::string RangeText(const LineRange& r) {
  return r.last == r.first ? std::to_string(r.first)
                           : std::to_string(r.first) + '-' + std::to_string(r.last);
}

// "lines 3,5,7-9"; "all uncertain rows" for every row.
std::string LinesText(const std::optional<std::vector<LineRange>>& lines) {
  if (!lines) return "all uncertain rows";
  std::string text;
  for (const LineRange& r : *lines) text += (text.empty() ? "lines " : ",") + RangeText(r);
  return text;
}

// A batch's `lines` hold integers alone, so their JSON text is written here
// as it is: building them as JSON values first cost more than the batch's
// whole write.
void AppendInteger(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The pending lines read at a time: the first batches leave without every
// row read first.
constexpr int64_t kPendingPage = 4096;

// "TLJ1" in the file's header marks a journal.
constexpr int32_t kApplicationId = 0x544C4A31;

constexpr std::string_view kSettingsNames[] = {"message",  "sender", "batch",
                                               "parallel", "rate",   "msgmode"};

void Configure(sqlite::Database& db) {
  // The journal's promise rests on commits that are on disk before a request
  // leaves: write-ahead log, synced at every commit.
  db.Execute("PRAGMA journal_mode=WAL");
  db.Execute("PRAGMA synchronous=FULL");
  db.Execute("PRAGMA foreign_keys=ON");
}

}  // namespace

std::string_view StateName(RowState state) {
  switch (state) {
    case RowState::kPending:
      return "pending";
    case RowState::kInFlight:
      return "in flight";
    case RowState::kSent:
      return "sent";
    case RowState::kUncertain:
      return "uncertain";
    case RowState::kSkipped:
      return "skipped";
    case RowState::kExcluded:
      return "excluded";
    case RowState::kCancelled:
      return "cancelled";
  }
  return "pending";
}

int64_t StateCounts::Total() const {
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  for (const auto& [name, c] : unknown) total += c;
  return total;
}

Journal Journal::Create(const std::string& path, const CampaignSettings& settings,
                        const Target& target) {
  if (std::filesystem::exists(PathFromUtf8(path)))
    throw Exception("Journal " + path + " exists already; 'campaign resume' continues it");
  Journal journal(std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::kCreate));
  // The mark goes into the file itself before the write-ahead log takes the
  // writes: the next run reads it from the header, without SQLite.
  journal.db_->SetApplicationId(kApplicationId);
  Configure(*journal.db_);
  journal.Fill(settings, target);
  return journal;
}

Journal Journal::CreateScratch(const CampaignSettings& settings, const Target& target) {
  // SQLite's private temporary database: on disk only while it is open and
  // unnamed, so a dry run reads and checks as a start does and leaves no file.
  Journal journal(std::make_unique<sqlite::Database>("", sqlite::Database::Mode::kReadWrite));
  journal.db_->Execute("PRAGMA synchronous=OFF");
  journal.Fill(settings, target);
  return journal;
}

void Journal::Fill(const CampaignSettings& settings, const Target& target) {
  sqlite::Database& db = *db_;
  sqlite::Transaction tx(db);
  db.Execute(kSchema);
  db.Execute(kRowsView);
  db.Execute(kHistorySchema);
  db.Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  version_ = kSchemaVersion;
  auto put = db.Prepare("INSERT INTO settings(name, value) VALUES(?1, ?2)");
  auto setting = [&](std::string_view name, std::string_view value) {
    put.Bind(1, name).Bind(2, value).Run();
    put.Reset();
  };
  setting("message", settings.message);
  setting("sender", settings.sender);
  setting("batch", std::to_string(settings.batch));
  setting("parallel", std::to_string(settings.parallel));
  setting("rate", std::to_string(settings.rate));
  setting("msgmode", std::to_string(settings.msgmode));
  if (settings.unixdate != 0) setting("unixdate", std::to_string(settings.unixdate));
  if (settings.pricePerPart) setting("price_per_part", std::to_string(*settings.pricePerPart));
  auto final = db.Prepare("INSERT OR IGNORE INTO final_statuses(status) VALUES(?1)");
  for (int32_t s : settings.finalStatuses) {
    final.Bind(1, int64_t{s}).Run();
    final.Reset();
  }
  auto retry = db.Prepare("INSERT OR IGNORE INTO retry_statuses(status) VALUES(?1)");
  for (int32_t s : settings.retryStatuses) {
    retry.Bind(1, int64_t{s}).Run();
    retry.Reset();
  }
  WriteTarget(target);
  AddHistory("start", target.Address(), static_cast<int64_t>(std::time(nullptr)));
  tx.Commit();
  LoadSettings(false);
}

Journal Journal::Open(const std::string& path) {
  if (!IsMarked(path)) {
    // Made before journals were marked: its tables say whether it is one,
    // read without changing anything; then it gets the mark.
    OpenForReading(path);
    sqlite::Database db(path, sqlite::Database::Mode::kReadWrite);
    db.SetApplicationId(kApplicationId);
  }
  Journal journal(std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::kReadWrite));
  Configure(*journal.db_);
  journal.LoadSettings(true);
  journal.RefuseUnknownStates();
  sqlite::Transaction tx(*journal.db_);
  journal.db_->Execute(kHistorySchema);
  journal.hasHistory_ = true;
  if (!journal.hasNumber_) {
    journal.db_->Execute("ALTER TABLE receivers ADD COLUMN number TEXT");
    journal.hasNumber_ = true;
  }
  if (journal.version_ == 0) {
    journal.db_->Execute(kUpgradeFrom0);
    journal.db_->Execute(kRowsView);
    journal.db_->Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    journal.version_ = kSchemaVersion;
  }
  tx.Commit();
  return journal;
}

Journal Journal::OpenForReading(const std::string& path) {
  IsMarked(path);
  Journal journal(std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::kReadOnly));
  journal.LoadSettings(true);
  return journal;
}

bool Journal::IsMarked(const std::string& path) {
  if (!std::filesystem::exists(PathFromUtf8(path))) throw Exception("Journal " + path + " does not exist");
  const std::optional<int32_t> id = sqlite::ReadApplicationId(path);
  if (id == kApplicationId) return true;
  if (id == 0) return false;
  throw Exception("Journal " + path + " is not a campaign journal");
}

void Journal::TakeOver() {
  lock_ = std::make_unique<FileLock>(Path(),
                                     "Journal " + Path() + " is in use by another run of the tool");
}

void Journal::CheckTables() {
  auto version = db_->Prepare("PRAGMA user_version");
  version.Step();
  version_ = version.Integer(0);
  if (version_ > kSchemaVersion || version_ < 0)
    throw Exception("Journal " + Path() + " was written by a newer version of the tool (journal "
                    "version " + std::to_string(version_) + "; this one reads up to version " +
                    std::to_string(kSchemaVersion) + ")");
  // `receivers` is the view of the rows from version 1 on, the table before.
  auto has = db_->Prepare(
      "SELECT count(*) FROM sqlite_schema WHERE type IN ('table', 'view') AND name IN "
      "('settings','receivers','batches','statuses','final_statuses','retry_statuses')");
  has.Step();
  if (has.Integer(0) != 6) throw Exception("Journal " + Path() + " is not a campaign journal");
  auto column =
      db_->Prepare("SELECT count(*) FROM pragma_table_info('receivers') WHERE name = 'number'");
  column.Step();
  hasNumber_ = column.Integer(0) == 1;
  auto history =
      db_->Prepare("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name = 'history'");
  history.Step();
  hasHistory_ = history.Integer(0) == 1;
}

// One row of the settings table; false for a name it does not know.
bool Journal::ReadSetting(const std::string& name, const std::string& value) {
  auto number = [&]<typename T>(T& n) {
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || p != value.data() + value.size())
      throw Exception("Journal " + Path() + ": setting " + name + " is damaged");
  };
  if (name == "message")
    settings_.message = value;
  else if (name == "sender")
    settings_.sender = value;
  else if (name == "batch")
    number(settings_.batch);
  else if (name == "parallel")
    number(settings_.parallel);
  else if (name == "msgmode")
    number(settings_.msgmode);
  else if (name == "rate")
    number(settings_.rate);
  else if (name == "unixdate")
    number(settings_.unixdate);
  else if (name == "price_per_part")
    number(settings_.pricePerPart.emplace());
  else if (name == kTargetMode)
    (target_ ? *target_ : target_.emplace()).direct = value == "direct";
  else if (auto field = std::ranges::find(kTargetFields, name, &TargetField::name);
           field != std::end(kTargetFields))
    (target_ ? *target_ : target_.emplace()).*(field->member) = value;
  else
    return false;
  return true;
}

void Journal::LoadSettings(bool requireComplete) {
  CheckTables();
  auto get = db_->Prepare("SELECT name, value FROM settings");
  int found = 0;
  bool complete = false;
  while (get.Step()) {
    const std::string name = get.Text(0), value = get.Text(1);
    ReadSetting(name, value);
    if (std::ranges::find(kSettingsNames, name) != std::end(kSettingsNames)) ++found;
    if (name == "complete") complete = true;
  }
  if (found != static_cast<int>(std::size(kSettingsNames)))
    throw Exception("Journal " + Path() + ": its settings are incomplete");
  CheckSettings();
  if (!complete && requireComplete)
    throw Exception("Journal " + Path() +
                    ": the start that made it stopped before all receivers were read in, and "
                    "nothing was sent; remove it and start again");
  auto statuses = [&](std::string_view sql) {
    std::vector<int32_t> out;
    auto st = db_->Prepare(sql);
    while (st.Step()) {
      const int64_t status = st.Integer(0);
      if (status < INT32_MIN || status > INT32_MAX)
        throw Exception("Journal " + Path() + ": status " + std::to_string(status) +
                        " of its status lists is out of range");
      out.push_back(static_cast<int32_t>(status));
    }
    return out;
  };
  settings_.finalStatuses = statuses("SELECT status FROM final_statuses ORDER BY status");
  settings_.retryStatuses = statuses("SELECT status FROM retry_statuses ORDER BY status");
}

// The settings as the command line bounds them: a journal is outside input.
void Journal::CheckSettings() const {
  auto outOfRange = [&](std::string_view name, const std::string& value) {
    return Exception("Journal " + Path() + ": setting " + std::string(name) + " is out of range (" +
                     value + ")");
  };
  if (!limits::kBatch.Holds(settings_.batch))
    throw outOfRange("batch", std::to_string(settings_.batch));
  if (!limits::kParallel.Holds(settings_.parallel))
    throw outOfRange("parallel", std::to_string(settings_.parallel));
  if (settings_.rate != 0 && !limits::kRate.Holds(settings_.rate)) {
    std::ostringstream rate;
    rate << settings_.rate;
    throw outOfRange("rate", rate.str());
  }
  if (settings_.msgmode < INT32_MIN || settings_.msgmode > INT32_MAX)
    throw outOfRange("msgmode", std::to_string(settings_.msgmode));
  if (settings_.pricePerPart && !limits::kPricePerPart.Holds(*settings_.pricePerPart))
    throw outOfRange("price_per_part", std::to_string(*settings_.pricePerPart));
  // A time from the past is one the campaign was scheduled for; one further
  // ahead than a start accepts was never written by one.
  const auto now = static_cast<int64_t>(std::time(nullptr));
  if (settings_.unixdate < 0 || settings_.unixdate > now + limits::kMostScheduleAheadSeconds)
    throw outOfRange("unixdate", std::to_string(settings_.unixdate));
}

void Journal::RefuseUnknownStates() {
  const StateCounts counts = CountStates();
  if (counts.unknown.empty()) return;
  std::string what;
  for (const auto& [name, count] : counts.unknown)
    what += (what.empty() ? "" : ", ") + std::to_string(count) + " in state '" + name + "'";
  throw Exception("Journal " + Path() + " holds rows in states this version does not know (" +
                  what + "); only 'campaign report' reads it");
}

void Journal::WriteTarget(const Target& target) {
  auto put = db_->Prepare("INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
  put.Bind(1, kTargetMode).Bind(2, target.direct ? "direct" : "description").Run();
  for (const TargetField& field : kTargetFields) {
    put.Reset();
    put.Bind(1, field.name).Bind(2, target.*field.member).Run();
  }
  target_ = target;
}

void Journal::Retarget(const Target& target, int64_t now) {
  sqlite::Transaction tx(*db_);
  if (target_)
    AddHistory("retarget", "from " + target_->Address() + " to " + target.Address(), now);
  else
    AddHistory("target recorded", target.Address(), now);
  WriteTarget(target);
  tx.Commit();
}

void Journal::AddHistory(std::string_view event, std::string_view detail, int64_t now) {
  auto put = db_->Prepare("INSERT INTO history(at, event, detail) VALUES(?1, ?2, ?3)");
  put.Bind(1, now).Bind(2, event).Bind(3, detail).Run();
}

std::vector<HistoryEntry> Journal::History() {
  std::vector<HistoryEntry> entries;
  if (!hasHistory_) return entries;
  auto st = db_->Prepare("SELECT at, event, detail FROM history ORDER BY id");
  while (st.Step()) entries.push_back({st.Integer(0), st.Text(1), st.Text(2)});
  return entries;
}

int64_t Journal::Settle(const std::optional<std::vector<LineRange>>& lines, RowState to,
                        int64_t now) {
  sqlite::Transaction tx(*db_);
  ForgetPending();
  const std::string rows = RowsView();
  auto update = db_->Prepare(
      "UPDATE receiver_rows SET state = ?3, reason = CASE WHEN ?3 = 'sent' THEN "
      "'marked sent by the operator' END, " + std::string(kOwnValues) + " FROM " + rows +
      " AS v WHERE v.line = receiver_rows.line AND v.state = 'uncertain' AND v.line BETWEEN ?1 "
      "AND ?2");
  int64_t changed = 0;
  auto settle = [&](int64_t first, int64_t last) {
    update.Reset();
    update.Bind(1, first).Bind(2, last).Bind(3, StateName(to)).Run();
    changed += db_->Changes();
  };
  if (!lines) {
    settle(0, INT64_MAX);
  } else {
    auto other = db_->Prepare(
        "SELECT line, state FROM " + rows + " WHERE line BETWEEN ?1 AND ?2 AND state <> 'uncertain' "
        "ORDER BY line LIMIT 1");
    auto any = db_->Prepare("SELECT count(*) FROM receiver_rows WHERE line BETWEEN ?1 AND ?2");
    for (const LineRange& r : *lines) {
      other.Reset();
      other.Bind(1, r.first).Bind(2, r.last);
      if (other.Step())
        throw Exception("Journal " + Path() + ": line " + std::to_string(other.Integer(0)) +
                        " is " + other.Text(1) + ", not uncertain; nothing was settled");
      any.Reset();
      any.Bind(1, r.first).Bind(2, r.last);
      any.Step();
      if (any.Integer(0) == 0)
        throw Exception("Journal " + Path() + ": no row on line " + RangeText(r) +
                        "; nothing was settled");
      settle(r.first, r.last);
    }
  }
  if (lines || changed > 0)
    AddHistory(to == RowState::kSent ? "settled as sent" : "settled to send again",
               LinesText(lines) + " (" + std::to_string(changed) + " rows)", now);
  tx.Commit();
  return changed;
}

void Journal::AddRow(int64_t line, std::string_view receiver, std::string_view number,
                     const std::optional<std::string>& message,
                     const std::optional<std::string>& sender) {
  if (!addRow_)
    addRow_ = db_->Prepare(
        "INSERT INTO receiver_rows(line, receiver, number, message, sender, state) "
        "VALUES(?1, ?2, ?3, ?4, ?5, 'pending')");
  counts_.reset();
  sqlite::Statement& st = *addRow_;
  st.Reset();
  st.Bind(1, line).Bind(2, receiver).Bind(3, number);
  if (message)
    st.Bind(4, *message);
  else
    st.BindNull(4);
  if (sender)
    st.Bind(5, *sender);
  else
    st.BindNull(5);
  st.Run();
}

void Journal::AddSkippedRow(int64_t line, std::string_view receiver, std::string_view reason) {
  if (!addSkipped_)
    addSkipped_ = db_->Prepare(
        "INSERT INTO receiver_rows(line, receiver, state, reason) VALUES(?1, ?2, 'skipped', ?3)");
  counts_.reset();
  sqlite::Statement& st = *addSkipped_;
  st.Reset();
  st.Bind(1, line).Bind(2, receiver).Bind(3, reason).Run();
}

void Journal::AddExcludedRow(int64_t line, std::string_view receiver, std::string_view number,
                             std::string_view reason) {
  if (!addExcluded_)
    addExcluded_ = db_->Prepare(
        "INSERT INTO receiver_rows(line, receiver, number, state, reason) "
        "VALUES(?1, ?2, ?3, 'excluded', ?4)");
  counts_.reset();
  sqlite::Statement& st = *addExcluded_;
  st.Reset();
  st.Bind(1, line).Bind(2, receiver).Bind(3, number).Bind(4, reason).Run();
}

std::optional<std::pair<int64_t, std::string>> Journal::FirstWithNumber(std::string_view number) {
  if (!lineOf_)
    lineOf_ = db_->Prepare(
        "SELECT line, receiver FROM receiver_rows WHERE number = ?1 AND state NOT IN ('skipped', "
        "'excluded') "
        "ORDER BY line LIMIT 1");
  sqlite::Statement& st = *lineOf_;
  st.Reset();
  st.Bind(1, number);
  std::optional<std::pair<int64_t, std::string>> first;
  if (st.Step()) first.emplace(st.Integer(0), st.Text(1));
  st.Reset();
  return first;
}

int64_t Journal::InFlightToUncertain() {
  sqlite::Transaction tx(*db_);
  // The counts stay known: these rows move from in flight to uncertain.
  std::optional<StateCounts> counts = std::move(counts_);
  ForgetPending();
  sentRead_ = false;
  auto count = db_->Prepare("SELECT count(*) FROM " + RowsView() + " WHERE state = 'in flight'");
  count.Step();
  const int64_t changed = count.Integer(0);
  constexpr std::string_view kWhy = "the tool stopped while its request was in flight";
  // Rows that keep their own state (from journals of version 0), then the
  // batches that the others follow.
  db_->Prepare("UPDATE receiver_rows SET state = 'uncertain', reason = ?1 WHERE state = 'in flight'")
      .Bind(1, kWhy)
      .Run();
  db_->Prepare(
         "UPDATE batches SET outcome = 'interrupted', row_state = 'uncertain', row_reason = ?1 "
         "WHERE outcome = 'in flight'")
      .Bind(1, kWhy)
      .Run();
  claimsRead_ = false;
  tx.Commit();
  counts_ = std::move(counts);
  Moved(changed, RowState::kInFlight, RowState::kUncertain);
  return changed;
}

void Journal::Moved(int64_t rows, RowState from, RowState to) noexcept {
  if (!counts_) return;
  (*counts_)[from] -= rows;
  (*counts_)[to] += rows;
}

std::string Journal::RowsView() {
  // A journal of version 0, read as it is, keeps every row's values in its
  // table.
  if (version_ == 0) return "receivers";
  if (!claimsRead_) {
    db_->Execute(kOwnRowsView);
    claimsRead_ = true;
  }
  return "temp.rows_now";
}

void Journal::ForgetPending() noexcept {
  counts_.reset();
  pendingRead_ = pendingAll_ = false;
  pendingPage_.reset();
  pending_.clear();
  pendingAt_ = 0;
  pendingAfter_ = std::numeric_limits<int64_t>::min();
  returned_.clear();
  ownValues_.clear();
}

void Journal::ReadPendingPage() {
  // Lines past the last one read are as they were when the reading began:
  // a run claims and returns only lines it has read. So each page reads on
  // from there, and the claims the view follows need not be read again.
  sqlite::Statement& st = *pendingPage_;
  st.Reset();
  st.Bind(1, pendingAfter_).Bind(2, kPendingPage);
  pending_.clear();
  pendingAt_ = 0;
  while (st.Step()) {
    pending_.push_back(st.Integer(0));
    if (st.Integer(1) != 0) ownValues_.insert(st.Integer(0));
  }
  st.Reset();
  if (!pending_.empty()) pendingAfter_ = pending_.back();
  pendingAll_ = static_cast<int64_t>(pending_.size()) < kPendingPage;
}

std::vector<int64_t> Journal::TakePending(int64_t size) {
  if (!pendingRead_) {
    // Reading the pending rows changes none: the counts stay as they are.
    std::optional<StateCounts> counts = std::move(counts_);
    ForgetPending();
    counts_ = std::move(counts);
    // Only a run claims, on a journal it created or opened to write, and so
    // at this version: this connection's view tells whether a row keeps its
    // own values.
    pendingPage_ = db_->Prepare("SELECT line, own FROM " + RowsView() +
                                " WHERE state = 'pending' AND line > ?1 ORDER BY line LIMIT ?2");
    pendingRead_ = true;
  }
  std::vector<int64_t> lines;
  while (static_cast<int64_t>(lines.size()) < size) {
    if (pendingAt_ == pending_.size() && !pendingAll_) ReadPendingPage();
    const bool fromQueue = pendingAt_ < pending_.size();
    if (!fromQueue && returned_.empty()) break;
    if (fromQueue && (returned_.empty() || pending_[pendingAt_] < *returned_.begin())) {
      lines.push_back(pending_[pendingAt_++]);
    } else {
      lines.push_back(*returned_.begin());
      returned_.erase(returned_.begin());
    }
  }
  return lines;
}

std::optional<Batch> Journal::ClaimBatch(int64_t size, int64_t now) {
  sentRead_ = claimsRead_ = false;
  const std::vector<int64_t> lines = TakePending(size);
  if (lines.empty()) return std::nullopt;
  Batch batch;
  batch.rows.reserve(lines.size());
  // The rows' texts in one pass over their lines when they lie close
  // together, one look-up each when they are scattered. A row without a text
  // or sender of its own takes the campaign's.
  auto add = [&](sqlite::Statement& st) {
    batch.rows.push_back({st.Integer(0), st.Text(1), st.IsNull(2) ? settings_.message : st.Text(2),
                          st.IsNull(3) ? settings_.sender : st.Text(3)});
  };
  if (lines.back() - lines.front() < 4 * static_cast<int64_t>(lines.size())) {
    if (!claimRange_)
      claimRange_ = db_->Prepare(
          "SELECT line, receiver, message, sender FROM receiver_rows "
          "WHERE line BETWEEN ?1 AND ?2 ORDER BY line");
    sqlite::Statement& st = *claimRange_;
    st.Reset();
    st.Bind(1, lines.front()).Bind(2, lines.back());
    auto next = lines.begin();
    while (next != lines.end() && st.Step()) {
      if (st.Integer(0) != *next) continue;
      add(st);
      ++next;
    }
    st.Reset();
  } else {
    if (!claimLine_)
      claimLine_ = db_->Prepare(
          "SELECT line, receiver, message, sender FROM receiver_rows WHERE line = ?1");
    sqlite::Statement& st = *claimLine_;
    for (int64_t line : lines) {
      st.Reset();
      st.Bind(1, line);
      if (st.Step()) add(st);
    }
    st.Reset();
  }
  // A row that kept its own values (settled to be sent again, or from a
  // journal of version 0) follows its batches from now on.
  for (int64_t line : lines)
    if (ownValues_.erase(line))
      db_->Prepare("UPDATE receiver_rows SET batch = NULL, reason = NULL WHERE line = ?1")
          .Bind(1, line)
          .Run();
  std::string named = "[";
  for (const OutgoingRow& row : batch.rows) {
    if (named.size() > 1) named += ',';
    AppendInteger(named, row.line);
  }
  named += ']';
  if (!claim_)
    claim_ = db_->Prepare(
        "INSERT INTO batches(size, started, outcome, lines, row_state) "
        "VALUES(?1, ?2, 'in flight', ?3, 'in flight')");
  claim_->Reset();
  claim_->Bind(1, static_cast<int64_t>(batch.rows.size())).Bind(2, now).Bind(3, named).Run();
  batch.id = db_->LastInsertRowId();
  Moved(static_cast<int64_t>(batch.rows.size()), RowState::kPending, RowState::kInFlight);
  return batch;
}

void Journal::RecordSent(const Batch& batch, const std::vector<int64_t>& ids, int64_t now) {
  sentRead_ = claimsRead_ = false;
  std::string named = "[";
  for (size_t i = 0; i < batch.rows.size(); ++i) {
    named += i == 0 ? "[" : ",[";
    AppendInteger(named, batch.rows[i].line);
    named += ',';
    AppendInteger(named, ids[i]);
    named += ']';
  }
  named += ']';
  if (!sent_)
    sent_ = db_->Prepare(
        "UPDATE batches SET outcome = 'sent', status = 0, finished = ?2, lines = ?3, "
        "row_state = 'sent', row_reason = NULL WHERE id = ?1");
  sent_->Reset();
  sent_->Bind(1, batch.id).Bind(2, now).Bind(3, named).Run();
  Moved(static_cast<int64_t>(batch.rows.size()), RowState::kInFlight, RowState::kSent);
}

void Journal::RecordReturned(const Batch& batch, RowState state, std::string_view outcome,
                             std::optional<int32_t> status, std::string_view detail, int64_t now) {
  sentRead_ = claimsRead_ = false;
  auto done = db_->Prepare(
      "UPDATE batches SET outcome = ?2, status = ?3, detail = ?4, finished = ?5, row_state = ?6, "
      "row_reason = ?7 WHERE id = ?1");
  done.Bind(1, batch.id).Bind(2, outcome);
  if (status)
    done.Bind(3, int64_t{*status});
  else
    done.BindNull(3);
  done.Bind(4, detail).Bind(5, now).Bind(6, StateName(state));
  if (state == RowState::kUncertain)
    done.Bind(7, detail);
  else
    done.BindNull(7);
  done.Run();
  Moved(static_cast<int64_t>(batch.rows.size()), RowState::kInFlight, state);
  if (state == RowState::kPending && pendingRead_)
    for (const OutgoingRow& row : batch.rows) returned_.insert(row.line);
}

void Journal::MarkComplete() {
  db_->Prepare("INSERT OR REPLACE INTO settings(name, value) VALUES('complete', '1')").Run();
}

int64_t Journal::CancelPending(int64_t now) {
  sqlite::Transaction tx(*db_);
  ForgetPending();
  db_->Prepare(
         "UPDATE receiver_rows SET state = 'cancelled', "
         "reason = 'cancelled by the operator before it was sent', " + std::string(kOwnValues) +
         " FROM " + RowsView() + " AS v WHERE v.line = receiver_rows.line AND v.state = 'pending'")
      .Run();
  const int64_t changed = db_->Changes();
  AddHistory("cancel", std::to_string(changed) + " pending rows cancelled", now);
  tx.Commit();
  return changed;
}

void Journal::RecordCancelled(int64_t line, int32_t status, int64_t now) {
  ForgetPending();
  auto st = db_->Prepare(
      "UPDATE receiver_rows SET state = 'cancelled', "
      "reason = 'taken back by the service on the operator''s cancel', " + std::string(kOwnValues) +
      " FROM " + RowsView() + " AS v WHERE v.line = ?1 AND receiver_rows.line = ?1");
  st.Bind(1, line).Run();
  RecordStatus(line, status, now);
}

void Journal::SetReason(int64_t line, std::string_view reason) {
  ForgetPending();
  auto st = db_->Prepare("UPDATE receiver_rows SET reason = ?2, state = v.state, " +
                         std::string(kOwnValues) + " FROM " + RowsView() +
                         " AS v WHERE v.line = ?1 AND receiver_rows.line = ?1");
  st.Bind(1, line).Bind(2, reason).Run();
}

StateCounts Journal::CountStates() {
  if (counts_) return *counts_;
  StateCounts counts;
  auto st = db_->Prepare("SELECT state, count(*) FROM " + RowsView() + " GROUP BY state");
  while (st.Step()) {
    const std::string name = st.Text(0);
    auto known = std::ranges::find(kRowStates, name, StateName);
    if (known != std::end(kRowStates))
      counts[*known] = st.Integer(1);
    else
      counts.unknown.emplace_back(name, st.Integer(1));
  }
  counts_ = counts;
  return counts;
}

// Sent rows whose last status is not final: those track still follows.
const std::string kUnfinished =
    "state = 'sent' AND messageid IS NOT NULL AND (last_status IS NULL OR last_status NOT IN (SELECT status FROM final_statuses))";

void Journal::ReadSentRows() {
  if (sentRead_) return;
  sentRows_.clear();
  auto st = db_->Prepare(
      "SELECT line, messageid FROM " + RowsView() + " WHERE state = 'sent' AND messageid IS NOT NULL "
      "ORDER BY line");
  while (st.Step()) sentRows_.emplace_back(st.Integer(0), st.Integer(1));
  sentRead_ = true;
}

// A row read as sent is looked at again by its line alone: a row that
// follows its batch is as read (no batch changed since), one with its own
// values may have been cancelled or settled since; and its last status.
std::optional<int64_t> Journal::StillUnfinished(int64_t line, int64_t messageId) {
  if (!rowNow_)
    rowNow_ = db_->Prepare(
        "SELECT state, batch IS NULL, messageid, last_status FROM receiver_rows WHERE line = ?1");
  sqlite::Statement& st = *rowNow_;
  st.Reset();
  st.Bind(1, line);
  std::optional<int64_t> id;
  if (st.Step()) {
    const std::string state = st.Text(0);
    if (st.Integer(1) == 0 || state != "pending")
      id = state == "sent" ? st.OptionalInteger(2) : std::nullopt;
    else
      id = messageId;
    const auto& final = settings_.finalStatuses;
    if (const auto last = st.OptionalInteger(3);
        last && std::ranges::find(final, *last) != final.end())
      id.reset();
  }
  st.Reset();
  return id;
}

std::vector<std::pair<int64_t, int64_t>> Journal::Unfinished(int64_t afterLine, int64_t limit) {
  std::vector<std::pair<int64_t, int64_t>> rows;
  if (version_ == 0) {
    // A journal of version 0 that a report reads as it is: rows keep their
    // own values.
    auto st = db_->Prepare("SELECT line, messageid FROM receivers WHERE " + kUnfinished +
                           " AND line > ?1 ORDER BY line LIMIT ?2");
    st.Bind(1, afterLine).Bind(2, limit);
    while (st.Step()) rows.emplace_back(st.Integer(0), st.Integer(1));
    return rows;
  }
  ReadSentRows();
  auto it = std::ranges::upper_bound(sentRows_, afterLine, {}, &std::pair<int64_t, int64_t>::first);
  for (; it != sentRows_.end() && static_cast<int64_t>(rows.size()) < limit; ++it)
    if (auto id = StillUnfinished(it->first, it->second)) rows.emplace_back(it->first, *id);
  return rows;
}

int64_t Journal::CountUnfinished() {
  if (version_ == 0) {
    auto st = db_->Prepare("SELECT count(*) FROM receivers WHERE " + kUnfinished);
    st.Step();
    return st.Integer(0);
  }
  ReadSentRows();
  int64_t count = 0;
  for (const auto& [line, id] : sentRows_)
    if (StillUnfinished(line, id)) ++count;
  return count;
}

bool Journal::RecordStatus(int64_t line, int32_t status, int64_t now) {
  auto change = db_->Prepare(
      "UPDATE receiver_rows SET last_status = ?2, status_at = ?3 "
      "WHERE line = ?1 AND last_status IS NOT ?2");
  change.Bind(1, line).Bind(2, int64_t{status}).Bind(3, now).Run();
  if (db_->Changes() == 0) return false;
  auto seen = db_->Prepare("INSERT INTO statuses(line, status, seen) VALUES(?1, ?2, ?3)");
  seen.Bind(1, line).Bind(2, int64_t{status}).Bind(3, now).Run();
  return true;
}

std::vector<std::pair<std::optional<int64_t>, int64_t>> Journal::CountLastStatuses() {
  auto st = db_->Prepare(
      "SELECT last_status, count(*) FROM " + RowsView() + " WHERE state = 'sent' "
      "GROUP BY last_status ORDER BY last_status");
  std::vector<std::pair<std::optional<int64_t>, int64_t>> out;
  while (st.Step()) out.emplace_back(st.OptionalInteger(0), st.Integer(1));
  return out;
}

namespace {

// The columns a RowReport is read from, in ReadRowReport's order; the campaign's
// message stands in for rows without their own text, bound as messageParam.
std::string RowReportColumns(bool hasNumber, const char* messageParam) {
  return "SELECT line, receiver, messageid, state, last_status, sent_at, status_at, "
         "coalesce(reason, ''), batch, " +
         std::string(hasNumber ? "coalesce(number, '')" : "''") +
         ", CASE WHEN state IN ('skipped', 'excluded') THEN '' ELSE coalesce(message, " +
         messageParam + ") END";
}

void ReadRowReport(sqlite::Statement& st, RowReport& row) {
  row.line = st.Integer(0);
  row.receiver = st.Text(1);
  row.messageId = st.OptionalInteger(2);
  row.state = st.Text(3);
  row.lastStatus = st.OptionalInteger(4);
  row.sentAt = st.OptionalInteger(5);
  row.statusAt = st.OptionalInteger(6);
  row.reason = st.Text(7);
  row.batch = st.OptionalInteger(8);
  row.number = st.Text(9);
  row.text = st.Text(10);
}

}  // namespace

void Journal::ForEachRow(const std::function<void(const RowReport&)>& visit,
                         std::optional<RowState> onlyState) {
  auto st = db_->Prepare(
      RowReportColumns(hasNumber_, "?2") + " FROM " + RowsView() + " "
      "WHERE ?1 IS NULL OR state = ?1 ORDER BY line");
  if (onlyState)
    st.Bind(1, StateName(*onlyState));
  else
    st.BindNull(1);
  st.Bind(2, settings_.message);
  RowReport row;
  while (st.Step()) {
    ReadRowReport(st, row);
    visit(row);
  }
}

namespace {

// The filter's terms, its values bound as ?1 (state) and ?2 (search).
std::string RowFilterTerms(bool hasNumber) {
  return "(?1 IS NULL OR state = ?1) AND (?2 = '' OR instr(receiver, ?2) > 0" +
         std::string(hasNumber ? " OR instr(coalesce(number, ''), ?2) > 0" : "") + ")";
}

void BindRowFilter(sqlite::Statement& st, const Journal::RowFilter& filter) {
  if (filter.onlyState)
    st.Bind(1, StateName(*filter.onlyState));
  else
    st.BindNull(1);
  st.Bind(2, filter.search);
}

}  // namespace

std::vector<RowReport> Journal::ReadRows(const RowFilter& filter, int64_t afterLine, int64_t skip,
                                         int64_t limit) {
  auto st = db_->Prepare(
      RowReportColumns(hasNumber_, "?3") + " FROM " + RowsView() + " WHERE line > ?4 AND " + RowFilterTerms(hasNumber_) +
      " ORDER BY line LIMIT ?5 OFFSET ?6");
  BindRowFilter(st, filter);
  st.Bind(3, settings_.message);
  st.Bind(4, afterLine);
  st.Bind(5, limit);
  st.Bind(6, skip);
  std::vector<RowReport> rows;
  while (st.Step()) {
    RowReport& row = rows.emplace_back();
    ReadRowReport(st, row);
  }
  return rows;
}

int64_t Journal::CountRows(const RowFilter& filter) {
  auto st = db_->Prepare("SELECT count(*) FROM " + RowsView() + " WHERE " +
                         RowFilterTerms(hasNumber_));
  BindRowFilter(st, filter);
  st.Step();
  return st.Integer(0);
}

}  // namespace tolumbra::campaign
