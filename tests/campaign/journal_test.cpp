// The journal keeps every row's state through its batches: claims and
// outcomes in any order, a run that stopped, the operator's word, a journal
// of an earlier version; and it refuses to act on a journal it cannot read
// whole, or on settings the command line would not take.

#include <map>
#include <sstream>

#include "campaign/campaign.h"
#include "campaign/estimate.h"
#include "campaign_fixture.h"
#include "cli/campaign_report.h"

namespace tolumbra::cli {
namespace {

using campaign::Batch;
using campaign::Journal;
using campaign::CampaignSettings;
using campaign::RowReport;
using campaign::RowState;

// A row as the report reads it, for comparing.
struct Seen {
  std::string state;
  std::optional<int64_t> batch, messageId;
  std::string reason;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.state << " batch " << s.batch.value_or(-1) << " id " << s.messageId.value_or(-1)
             << " '" << s.reason << "'";
}

std::map<int64_t, Seen> Rows(Journal& journal) {
  std::map<int64_t, Seen> rows;
  journal.ForEachRow([&](const RowReport& r) {
    rows[r.line] = {r.state, r.batch, r.messageId, r.reason};
  });
  return rows;
}

std::vector<int64_t> Lines(const Batch& batch) {
  std::vector<int64_t> lines;
  for (const auto& row : batch.rows) lines.push_back(row.line);
  return lines;
}

class JournalTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  std::string path_ = (temp_.Path() / "j.db").string();
};

// Lines 2 to 13, line 7 a bad row kept as skipped.
Journal MakeJournal(const std::string& path) {
  CampaignSettings settings;
  settings.message = "hello";
  Journal journal = Journal::Create(path, settings, campaign::Target{});
  sqlite::Transaction tx(journal.Database());
  for (int64_t line = 2; line <= 13; ++line) {
    if (line == 7)
      journal.AddSkippedRow(line, "x", "not a phone number");
    else
      journal.AddRow(line, Receiver(static_cast<int>(line)), "", std::nullopt, std::nullopt);
  }
  journal.MarkComplete();
  tx.Commit();
  return journal;
}

// The counts a run keeps as its batches move, and those a resume keeps as it
// makes a killed run's rows uncertain, are what the file holds.
TEST_F(JournalTest, TheCountsKeptThroughClaimsAndAResumeAreThoseOfTheFile) {
  auto fileCounts = [&] { return Journal::OpenForReading(path_).CountStates(); };
  {
    Journal journal = MakeJournal(path_);
    journal.TakeOver();
    EXPECT_EQ(journal.CountStates()[RowState::kPending], 11);
    sqlite::Transaction tx(journal.Database());
    const Batch a = *journal.ClaimBatch(4, 100);
    const Batch b = *journal.ClaimBatch(4, 100);
    journal.RecordSent(a, {1, 2, 3, 4}, 101);
    tx.Commit();
    EXPECT_TRUE(std::ranges::equal(journal.CountStates().counts, fileCounts().counts));
    EXPECT_EQ(journal.CountStates()[RowState::kInFlight], 4);
    // Killed here, with batch b in flight.
  }
  Journal journal = Journal::Open(path_);
  journal.TakeOver();
  EXPECT_EQ(journal.CountStates()[RowState::kInFlight], 4);
  EXPECT_EQ(journal.InFlightToUncertain(), 4);
  const campaign::StateCounts kept = journal.CountStates();
  EXPECT_TRUE(std::ranges::equal(kept.counts, fileCounts().counts));
  EXPECT_EQ(kept[RowState::kUncertain], 4);
  EXPECT_EQ(kept[RowState::kInFlight], 0);
  EXPECT_EQ(kept[RowState::kSent], 4);
  EXPECT_EQ(kept[RowState::kPending], 3);
}

// Batches in flight side by side come back in any order; rows that come
// back go out again in a later batch whose lines enclose rows of others.
TEST_F(JournalTest, EveryRowFollowsTheLatestBatchThatClaimedItUntilTheOperatorSpeaks) {
  Journal journal = MakeJournal(path_);
  journal.TakeOver();
  EXPECT_EQ(journal.CountStates()[RowState::kPending], 11);
  auto claim = [&](int64_t size) {
    sqlite::Transaction tx(journal.Database());
    auto batch = journal.ClaimBatch(size, 100);
    tx.Commit();
    return batch;
  };
  const Batch a = *claim(4), b = *claim(4);
  EXPECT_EQ(Lines(a), (std::vector<int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(Lines(b), (std::vector<int64_t>{6, 8, 9, 10}));
  EXPECT_EQ(b.rows[0].receiver, Receiver(6));
  EXPECT_EQ(b.rows[0].message, "hello");
  journal.RecordReturned(a, RowState::kPending, "refused", 12, "busy", 101);
  const Batch c = *claim(4), d = *claim(4);
  EXPECT_EQ(Lines(c), (std::vector<int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(Lines(d), (std::vector<int64_t>{11, 12, 13}));
  EXPECT_FALSE(claim(4));
  journal.RecordSent(b, {906, 908, 909, 910}, 102);
  journal.RecordReturned(c, RowState::kUncertain, "uncertain", std::nullopt, "Connection dropped",
                         103);

  const std::string stopped = "the tool stopped while its request was in flight";
  std::map<int64_t, Seen> expected = {
      {2, {"uncertain", c.id, {}, "Connection dropped"}},
      {3, {"uncertain", c.id, {}, "Connection dropped"}},
      {4, {"uncertain", c.id, {}, "Connection dropped"}},
      {5, {"uncertain", c.id, {}, "Connection dropped"}},
      {6, {"sent", b.id, 906, ""}},
      {7, {"skipped", {}, {}, "not a phone number"}},
      {8, {"sent", b.id, 908, ""}},
      {9, {"sent", b.id, 909, ""}},
      {10, {"sent", b.id, 910, ""}},
      {11, {"in flight", d.id, {}, ""}},
      {12, {"in flight", d.id, {}, ""}},
      {13, {"in flight", d.id, {}, ""}},
  };
  EXPECT_EQ(Rows(journal), expected);

  // The next run finds batch d as a killed one left it.
  EXPECT_EQ(journal.InFlightToUncertain(), 3);
  for (int64_t line : {11, 12, 13}) expected[line] = {"uncertain", d.id, {}, stopped};
  using Ranges = std::vector<campaign::LineRange>;
  EXPECT_EQ(journal.Settle(Ranges{{3, 3}, {12, 12}}, RowState::kPending, 104), 2);
  EXPECT_EQ(journal.Settle(Ranges{{5, 5}}, RowState::kSent, 104), 1);
  expected[5] = {"sent", c.id, {}, "marked sent by the operator"};
  const Batch e = *claim(10);
  EXPECT_EQ(Lines(e), (std::vector<int64_t>{3, 12}));
  journal.RecordSent(e, {703, 712}, 105);
  expected[3] = {"sent", e.id, 703, ""};
  expected[12] = {"sent", e.id, 712, ""};
  EXPECT_EQ(Rows(journal), expected);

  // What a fresh run reads from the file, and any reader of its SQL.
  Journal again = Journal::OpenForReading(path_);
  EXPECT_EQ(Rows(again), expected);
  sqlite::Database db(path_, sqlite::Database::Mode::kReadOnly);
  auto st = db.Prepare(
      "SELECT line, state, batch, messageid, coalesce(reason, '') FROM receivers ORDER BY line");
  std::map<int64_t, Seen> bySql;
  while (st.Step())
    bySql[st.Integer(0)] = {st.Text(1), st.OptionalInteger(2), st.OptionalInteger(3), st.Text(4)};
  EXPECT_EQ(bySql, expected);
  const campaign::StateCounts counts = again.CountStates();
  EXPECT_EQ(counts[RowState::kSent], 7);
  EXPECT_EQ(counts[RowState::kUncertain], 4);
  EXPECT_EQ(counts[RowState::kSkipped], 1);
  EXPECT_EQ(counts.Total(), 12);
  EXPECT_TRUE(std::ranges::equal(journal.CountStates().counts, counts.counts))
      << "the counts the writer kept";
  EXPECT_EQ(again.Unfinished(0, 100),
            (std::vector<std::pair<int64_t, int64_t>>{
                {3, 703}, {6, 906}, {8, 908}, {9, 909}, {10, 910}, {12, 712}}));
  EXPECT_EQ(again.CountUnfinished(), 6);
}

// The pending lines are read a page at a time as the claims reach them:
// across pages every pending row is claimed once, in line order, whether no
// batch claimed a line yet or earlier runs left rows of their own and rows
// that came back among them.
TEST_F(JournalTest, ClaimsTakeEveryPendingRowOnceInLineOrderAcrossManyPages) {
  constexpr int64_t kLast = 10001;  // three pages and more
  auto claimAll = [](Journal& journal, int64_t size, const std::function<void(const Batch&)>& then) {
    std::vector<int64_t> lines;
    for (;;) {
      sqlite::Transaction tx(journal.Database());
      auto batch = journal.ClaimBatch(size, 100);
      tx.Commit();
      if (!batch) return lines;
      std::ranges::copy(Lines(*batch), std::back_inserter(lines));
      then(*batch);
    }
  };
  std::vector<int64_t> all;
  {
    CampaignSettings settings;
    settings.message = "hello";
    Journal journal = Journal::Create(path_, settings, campaign::Target{});
    sqlite::Transaction tx(journal.Database());
    for (int64_t line = 2; line <= kLast; ++line) {
      journal.AddRow(line, Receiver(static_cast<int>(line)), "", std::nullopt, std::nullopt);
      all.push_back(line);
    }
    journal.MarkComplete();
    tx.Commit();
    journal.TakeOver();
    // No batch yet. Lines 2002-7001 are left in flight by a kill, 9002-10001
    // come back pending at the end, the rest is sent.
    std::optional<Batch> last;
    EXPECT_EQ(claimAll(journal, 1000,
                       [&](const Batch& b) {
                         if (b.rows.front().line == 9002)
                           last = b;
                         else if (b.rows.front().line > 7001 || b.rows.front().line < 2002)
                           journal.RecordSent(b, std::vector<int64_t>(b.rows.size(), 7), 101);
                       }),
              all);
    journal.RecordReturned(*last, RowState::kPending, "not sent", std::nullopt, "refused", 101);
  }
  // Rows of their own (settled to be sent again) fill the first page, rows
  // that follow their batch come after them.
  Journal journal = Journal::Open(path_);
  journal.TakeOver();
  EXPECT_EQ(journal.InFlightToUncertain(), 5000);
  using Ranges = std::vector<campaign::LineRange>;
  EXPECT_EQ(journal.Settle(Ranges{{2002, 7001}}, RowState::kPending, 102), 5000);
  std::vector<int64_t> expected;
  for (int64_t line = 2002; line <= 7001; ++line) expected.push_back(line);
  for (int64_t line = 9002; line <= kLast; ++line) expected.push_back(line);
  // The first batch comes back: it goes out again before the lines after it.
  bool returned = false;
  std::vector<int64_t> again = claimAll(journal, 300, [&](const Batch& b) {
    if (returned) return;
    returned = true;
    journal.RecordReturned(b, RowState::kPending, "not sent", std::nullopt, "refused", 103);
  });
  std::vector<int64_t> withReturn(expected.begin(), expected.begin() + 300);
  withReturn.insert(withReturn.end(), expected.begin(), expected.end());
  EXPECT_EQ(again, withReturn);
  // Each claimed row follows its batch now, a row of its own as well.
  EXPECT_EQ(Journal::OpenForReading(path_).CountStates()[RowState::kInFlight],
            static_cast<int64_t>(expected.size()));
}

// The journal as the program wrote it before batches named their rows:
// every row's state, batch and identifier in the row itself.
constexpr std::string_view kVersion0 = R"sql(
PRAGMA application_id = 1414285873;
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE final_statuses(status INTEGER PRIMARY KEY);
CREATE TABLE retry_statuses(status INTEGER PRIMARY KEY);
CREATE TABLE batches(
  id INTEGER PRIMARY KEY, size INTEGER NOT NULL, started INTEGER NOT NULL, finished INTEGER,
  outcome TEXT NOT NULL, status INTEGER, detail TEXT);
CREATE TABLE receivers(
  line INTEGER PRIMARY KEY, receiver TEXT NOT NULL, number TEXT, message TEXT, sender TEXT,
  state TEXT NOT NULL, reason TEXT, batch INTEGER REFERENCES batches(id), messageid INTEGER,
  sent_at INTEGER, last_status INTEGER, status_at INTEGER);
CREATE INDEX receivers_by_state ON receivers(state, line);
CREATE INDEX receivers_by_number ON receivers(number);
CREATE TABLE statuses(
  line INTEGER NOT NULL REFERENCES receivers(line), status INTEGER NOT NULL, seen INTEGER NOT NULL);
CREATE TABLE history(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, event TEXT NOT NULL,
  detail TEXT NOT NULL);
INSERT INTO settings VALUES('message', 'hello'), ('sender', '3000'), ('batch', '2'),
  ('parallel', '2'), ('rate', '0'), ('msgmode', '1'), ('price_per_part', '250'),
  ('complete', '1'), ('target_mode', 'direct'), ('target_service_url', 'http://127.0.0.1:9'),
  ('target_namespace', 'http://api.tolumbra.com/webservices/'), ('target_endpoint', ''),
  ('target_description', ''), ('target_service', ''), ('target_port', '');
INSERT INTO final_statuses VALUES(3), (4);
INSERT INTO retry_statuses VALUES(12);
INSERT INTO batches VALUES(1, 2, 1000, 1001, 'sent', 0, NULL),
  (2, 2, 1000, 1002, 'uncertain', NULL, 'Connection dropped'),
  (3, 2, 1003, 1004, 'refused', 12, 'Too many');
INSERT INTO receivers VALUES
  (2, '09120000001', '+989120000001', NULL, NULL, 'sent', NULL, 1, 5001, 1001, 3, 1010),
  (3, '09120000002', '+989120000002', 'own text', NULL, 'sent', NULL, 1, 5002, 1001, NULL, NULL),
  (4, '09120000003', '+989120000003', NULL, NULL, 'uncertain', 'Connection dropped', 2, NULL,
   NULL, NULL, NULL),
  (5, '09120000004', '+989120000004', NULL, NULL, 'sent', 'marked sent by the operator', 2,
   NULL, NULL, NULL, NULL),
  (6, '09120000005', '+989120000005', NULL, '4000', 'pending', NULL, 3, NULL, NULL, NULL, NULL),
  (7, 'x', NULL, NULL, NULL, 'skipped', 'not a phone number', NULL, NULL, NULL, NULL, NULL),
  (8, '09120000006', '+989120000006', NULL, NULL, 'excluded', 'on an opt-out list', NULL, NULL,
   NULL, NULL, NULL),
  (9, '09120000007', '+989120000007', NULL, NULL, 'pending', NULL, 3, NULL, NULL, NULL, NULL),
  (10, '09120000008', '+989120000008', NULL, NULL, 'pending', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO statuses VALUES(2, 3, 1010);
INSERT INTO history VALUES(1, 1000, 'start', 'http://127.0.0.1:9');
)sql";

std::string Reports(const std::string& path) {
  campaign::CampaignReport report = campaign::ReportCampaign({.journal = path});
  std::ostringstream out;
  WriteReport(report, out, false);
  WriteReport(report, out, true);
  WriteReportCsv(report, out);
  return out.str();
}

int64_t Pragma(const std::string& path, const std::string& name) {
  sqlite::Database db(path, sqlite::Database::Mode::kReadOnly);
  auto st = db.Prepare("PRAGMA " + name);
  st.Step();
  return st.Integer(0);
}

TEST_F(JournalTest, AJournalOfVersion0IsReadAsItIsAndUpgradedWhenARunOpensIt) {
  {
    sqlite::Database db(path_, sqlite::Database::Mode::kCreate);
    db.Execute(kVersion0);
  }
  const std::string before = Reports(path_);
  EXPECT_THAT(before, ::testing::HasSubstr("  line 4  09120000003 (+989120000003)  batch 2: "
                                           "Connection dropped\n"));
  EXPECT_THAT(before, ::testing::HasSubstr("Cost: 750 Rials (250 a part)\n"));
  EXPECT_EQ(Pragma(path_, "user_version"), 0) << "a report changes nothing";

  {
    Journal journal = Journal::Open(path_);
    journal.TakeOver();
  }
  EXPECT_EQ(Pragma(path_, "user_version"), 1);
  EXPECT_EQ(Reports(path_), before);

  // The pending rows go out once more, in their own texts; the rest stay.
  Journal journal = Journal::Open(path_);
  journal.TakeOver();
  sqlite::Transaction tx(journal.Database());
  const Batch batch = *journal.ClaimBatch(10, 2000);
  EXPECT_EQ(Lines(batch), (std::vector<int64_t>{6, 9, 10}));
  EXPECT_EQ(batch.rows[0].sender, "4000");
  EXPECT_EQ(batch.rows[1].sender, "3000");
  journal.RecordSent(batch, {6006, 6009, 6010}, 2001);
  tx.Commit();
  const std::map<int64_t, Seen> rows = Rows(journal);
  const std::pair<int64_t, Seen> kExpected[] = {
      {2, {"sent", 1, 5001, ""}},
      {4, {"uncertain", 2, {}, "Connection dropped"}},
      {5, {"sent", 2, {}, "marked sent by the operator"}},
      {6, {"sent", batch.id, 6006, ""}},
      {9, {"sent", batch.id, 6009, ""}},
      {10, {"sent", batch.id, 6010, ""}},
  };
  for (const auto& [line, seen] : kExpected) EXPECT_EQ(rows.at(line), seen) << "line " << line;
}

TEST(CampaignCost, IsSaidToBeTooLargeWhenItWouldNotFitInt64) {
  struct Case {
    int64_t parts, price;
    std::optional<int64_t> cost;
  };
  const Case kCases[] = {
      {0, 1000000000, 0},
      {3, 250, 750},
      {9223372036, 1000000000, 9223372036000000000},
      {9223372037, 1000000000, std::nullopt},
      {INT64_MAX, 1, INT64_MAX},
      {INT64_MAX, 2, std::nullopt},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(campaign::CostOf(c.parts, c.price), c.cost) << c.parts << " x " << c.price;
}

// A journal it cannot read whole, or whose settings no command line gives:
// no run acts on it; a report shows what it holds, or says why it cannot.
TEST_F(CampaignTest, AJournalWithUnknownStatesANewerVersionOrOutOfBoundSettingsIsRefused) {
  WriteReceivers(5);
  ASSERT_EQ(Run(Start(), "http://127.0.0.1:" + std::to_string(ClosedPort())).exitStatus, 1);
  const std::string pristine = (dir_ / "pristine.db").string();
  std::filesystem::copy_file(journal_, pristine);
  const std::string inFuture = std::to_string(std::time(nullptr) + 400 * 24 * 3600);

  struct Case {
    std::string sql;
    std::string refusal;  // what every command says after "Journal PATH"
    bool reportReads;     // the report shows the journal all the same
  };
  const Case kCases[] = {
      {"UPDATE receivers SET state = 'held' WHERE line = 3",
       " holds rows in states this version does not know (1 in state 'held'); only 'campaign "
       "report' reads it",
       true},
      {"PRAGMA user_version = 2",
       " was written by a newer version of the tool (journal version 2; this one reads up to "
       "version 1)",
       false},
      {"UPDATE settings SET value = '100000' WHERE name = 'parallel'",
       ": setting parallel is out of range (100000)", false},
      {"UPDATE settings SET value = '0' WHERE name = 'batch'",
       ": setting batch is out of range (0)", false},
      {"UPDATE settings SET value = '-1' WHERE name = 'rate'",
       ": setting rate is out of range (-1)", false},
      {"INSERT INTO settings VALUES('price_per_part', '9223372036854775803')",
       ": setting price_per_part is out of range (9223372036854775803)", false},
      {"INSERT INTO settings VALUES('unixdate', '6918868579683724800')",
       ": setting unixdate is out of range (6918868579683724800)", false},
      {"INSERT INTO settings VALUES('unixdate', '" + inFuture + "')",
       ": setting unixdate is out of range (" + inFuture + ")", false},
      {"INSERT INTO final_statuses VALUES(4294967299)",
       ": status 4294967299 of its status lists is out of range", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    std::filesystem::copy_file(pristine, journal_, std::filesystem::copy_options::overwrite_existing);
    JournalExecute(c.sql);
    const std::string refusal = "tolumbra: Journal " + journal_ + c.refusal + "\n";
    for (std::vector<std::string> args :
         {std::vector<std::string>{"resume", journal_}, {"track", journal_, "--for", "0"},
          {"settle", journal_, "--sent", "all"}, {"cancel", journal_}}) {
      ChildResult r = Run(args, kRecorded);
      EXPECT_EQ(r.exitStatus, 1) << args[0];
      EXPECT_EQ(r.err, refusal) << args[0];
    }
    ChildResult r = Run({"report", journal_, "--rows"}, kRecorded);
    if (c.reportReads) {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_THAT(r.out, HasSubstr(": 5 rows\n"));
      EXPECT_THAT(r.out, HasSubstr("  held       1  (a state this version does not know)\n"));
      EXPECT_THAT(r.out, HasSubstr("\n     3  " + Receiver(2) + "  "));
      r = Run({"report", journal_, "--json"}, kRecorded);
      EXPECT_THAT(r.out, HasSubstr("\"unknown_states\":{\"held\":1}"));
    } else {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(r.err, refusal);
    }
  }
  EXPECT_EQ(state_->ReceivedList(), "");
}

}  // namespace
}  // namespace tolumbra::cli
