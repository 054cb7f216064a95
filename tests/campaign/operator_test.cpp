// What an operator relies on around the sending itself: the journal keeps
// its target, uncertain rows are settled on the operator's word, a busy or
// refusing service slows the campaign or leaves rows pending, and what the
// campaign prints is safe to print. The tool runs as a child process.

#include <regex>

#include "campaign_fixture.h"

namespace tolumbra::cli {
namespace {

using ::testing::Not;
using ::testing::StartsWith;

std::string Description(const std::string& url) { return url + "/soap/v1.asmx?wsdl"; }

// A SendArrayByApikey answer that refuses with `status`. XML carries no C0
// control but tab and line ends; C1 controls such as U+009B (CSI) it does.
testing::Answer Refusal(int status, std::string_view text) {
  return testing::Answer::Xml(testing::ResponseEnvelope("SendArrayByApikey", "", status, text));
}

TEST_F(CampaignTest, TheJournalKeepsItsTargetAndRefusesAnotherUntilRetargeted) {
  WriteReceivers(40);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  ASSERT_EQ(Run(Start(), closed).exitStatus, 1);

  // Another address on the command line: refused, both named, nothing sent;
  // a report too, so that it never seems to describe another campaign.
  for (const char* sub : {"resume", "track", "report"}) {
    ChildResult r = Run({sub, journal_});
    EXPECT_EQ(r.exitStatus, 1) << sub;
    EXPECT_EQ(r.err, "tolumbra: Journal " + journal_ + " sends to " + Description(closed) +
                         ", but --service-url names " + url_ +
                         "; nothing was sent ('--retarget URL' moves the campaign on purpose)\n")
        << sub;
  }
  ChildResult r = Run({"resume", journal_, "--endpoint", url_ + "/soap/v1.asmx"}, kRecorded);
  EXPECT_THAT(r.err, HasSubstr("sends to " + Description(closed) + ", but --endpoint names " +
                               url_ + "/soap/v1.asmx"));
  r = Run({"resume", journal_, "--port", "v1Soap12"}, kRecorded);
  EXPECT_THAT(r.err, HasSubstr("uses port v1Soap, but --port names v1Soap12; nothing was sent"));
  // The recorded one, named again, is no change.
  r = Run({"resume", journal_}, closed);
  EXPECT_THAT(r.err, HasSubstr("failed before its request was sent"));
  EXPECT_EQ(state_->ReceivedList(), "");
  EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'pending'"), 40);

  r = Run({"resume", journal_, "--retarget", url_ + "/"}, kRecorded);
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the campaign sends to " + Description(url_) + " from now on"));
  EXPECT_EQ(ExpectEachOnceOrUncertain(40), 0);
  // From now on the new target is the one a bare resume, track and report use.
  r = Run({"track", journal_, "--for", "0"}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("Target: " + Description(url_) + "\n"));
  const std::string history =
      std::regex_replace(r.out, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \\+03:30"), "TIME");
  // Every run is recorded between the two.
  const size_t started = history.find("History:\n  TIME  start: " + Description(closed) + "\n");
  const size_t moved = history.find("\n  TIME  retarget: from " + Description(closed) + " to " +
                                    Description(url_) + "\n");
  ASSERT_NE(started, std::string::npos) << history;
  ASSERT_NE(moved, std::string::npos) << history;
  EXPECT_LT(started, moved);
}

TEST_F(CampaignTest, AfterCtrlCTheHintedResumeGoesToTheSameService) {
  WriteReceivers(60);
  auto child = Launch(Start({"--rate", "20", "--batch", "5", "--parallel", "1"}));
  std::this_thread::sleep_for(700ms);
  child->Signal(SIGINT);
  ChildResult r = child->Wait(kRunLimit);
  ASSERT_EQ(r.exitStatus, 130) << r.err;
  const std::string hint = "'campaign resume " + journal_ + "' continues it";
  EXPECT_THAT(r.err, HasSubstr(hint));
  // Exactly as hinted: no address given.
  r = Run({"resume", journal_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(60), 0);
}

TEST_F(CampaignTest, SettleMarksUncertainRowsSentOrQueuesThemOnceMoreAndRecordsIt) {
  WriteReceivers(10);
  ASSERT_EQ(Run(Start(), "http://127.0.0.1:" + std::to_string(ClosedPort())).exitStatus, 1);
  // Rows 2 to 6 as a dropped connection leaves them.
  JournalExecute(
      "INSERT INTO batches(id, size, started, outcome, detail) VALUES(7, 5, 0, 'uncertain', "
      "'Connection dropped');"
      "UPDATE receivers SET state = 'uncertain', batch = 7, reason = 'Connection dropped' "
      "WHERE line BETWEEN 2 AND 6");
  ChildResult r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("  line 2  09120000001 (+989120000001)  batch 7: "
                               "Connection dropped\n"));
  r = Run({"report", journal_, "--json"}, kRecorded);
  // The states are spelled as in the summary of a run.
  EXPECT_THAT(r.out, StartsWith("{\"rows\":10,\"states\":{\"pending\":5,\"in_flight\":0,\"sent\":0,"
                                "\"uncertain\":5,\"skipped\":0,\"excluded\":0,\"cancelled\":0},"));
  EXPECT_THAT(r.out, HasSubstr("{\"line\":2,\"receiver\":\"09120000001\",\"number\":"
                               "\"+989120000001\",\"batch\":7,\"reason\":\"Connection dropped\"}"));

  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  const Refused kRefused[] = {
      {{"--sent", "2,7"}, "line 7 is pending, not uncertain; nothing was settled"},
      {{"--resend", "40-50"}, "no row on line 40-50; nothing was settled"},
      // One settle is one transaction: a refused --resend undoes the --sent.
      {{"--sent", "4", "--resend", "7"}, "line 7 is pending, not uncertain; nothing was settled"},
  };
  for (const auto& c : kRefused) {
    std::vector<std::string> args{"settle", journal_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = Run(args, kRecorded);
    EXPECT_EQ(r.exitStatus, 1) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'uncertain'"), 5);

  r = Run({"settle", journal_, "--sent", "2,3"}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("2 uncertain rows marked sent, 0 queued to be sent again"));
  EXPECT_THAT(r.err, HasSubstr("3 rows are still uncertain"));
  r = Run({"settle", journal_, "--resend", "all"}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("0 uncertain rows marked sent, 3 queued to be sent again"));
  EXPECT_EQ(JournalCount("SELECT count(*) FROM history WHERE event = 'settled as sent' AND "
                         "detail = 'lines 2,3 (2 rows)' AND at > 0"),
            1);
  EXPECT_EQ(JournalCount("SELECT count(*) FROM history WHERE event = 'settled to send again' AND "
                         "detail = 'all uncertain rows (3 rows)'"),
            1);

  r = Run({"resume", journal_, "--retarget", url_}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const auto received = Received();
  EXPECT_EQ(received.size(), 8u);
  EXPECT_EQ(received.count(Receiver(1)), 0u) << "marked sent: never sent by the tool";
  EXPECT_EQ(received.count(Receiver(3)), 1u);
  // Rows marked sent have no identifier to follow.
  r = Run({"track", journal_, "--for", "0", "--json"}, kRecorded);
  EXPECT_EQ(r.out, "{\"rounds\":1,\"changes\":8,\"unfinished\":8}\n") << r.err;
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("settled as sent: lines 2,3 (2 rows)\n"));
}

TEST_F(CampaignTest, ABatchLargerThanTheServicesRateIsCutAndEveryRowGoesOnce) {
  StartSandbox(40);  // messages a second: less than one batch of 100
  WriteReceivers(160);
  ChildResult r = Run(Start({"--parallel", "2"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(160), 0);
  EXPECT_GT(JournalCount("SELECT count(*) FROM batches WHERE status = 12"), 0);
  EXPECT_EQ(JournalCount("SELECT max(size) FROM batches WHERE outcome = 'sent'") <= 40, true);
}

// A call every five seconds: as long as the sandbox keeps an idle connection.
// No POST may go out on a connection the server may be closing.
TEST_F(CampaignTest, ASlowCampaignSendsEveryRowWithoutUncertainOnes) {
  WriteReceivers(3);
  ChildResult r = Run(Start({"--rate", "0.2", "--parallel", "1"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(3), 0);
  EXPECT_EQ(JournalCount("SELECT count(*) FROM batches"), 3);
}

TEST_F(CampaignTest, AServiceBusyAtOneMessagePerCallEndsTheCampaignWithWhatToTry) {
  WriteReceivers(20);
  ScriptedService busy(*state_, [](int) { return Refusal(12, "Too many messages per second"); });
  const auto began = std::chrono::steady_clock::now();
  ChildResult r = Run(Start({"--batch", "4", "--parallel", "1", "--give-up-after", "2"}),
                      busy.Url());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, HasSubstr("the service stayed busy (12 Too many messages per second) at "
                               "one message per call"));
  EXPECT_THAT(r.err, HasSubstr("--rate 1 --batch 1"));
  EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'pending'"), 20);
  EXPECT_GE(busy.Posts(), 3);
  EXPECT_EQ(JournalCount("SELECT min(size) FROM batches"), 1);
}

TEST_F(CampaignTest, HttpRefusalsThatWereNotProcessedLeaveTheRowsPending) {
  struct Case {
    int status;
    bool goesOn;  // the campaign slows or cuts its batches and carries on
  };
  const Case kCases[] = {{429, true}, {413, true}, {414, false}, {431, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
    StartSandbox();
    WriteReceivers(30);
    ScriptedService service(*state_, [&c](int post) -> std::optional<testing::Answer> {
      if (post == 1) return testing::Answer::Status(c.status, "Refused");
      return std::nullopt;
    });
    ChildResult r = Run(Start({"--batch", "10", "--parallel", "1"}), service.Url());
    if (c.goesOn) {
      EXPECT_EQ(r.exitStatus, 0) << r.err;
      EXPECT_EQ(ExpectEachOnceOrUncertain(30), 0);
    } else {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_THAT(r.err, HasSubstr("the service did not process a batch"));
      EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'pending'"), 30);
      EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'uncertain'"), 0);
    }
    EXPECT_EQ(JournalCount("SELECT count(*) FROM batches WHERE outcome = 'not processed' AND "
                           "status = " + std::to_string(c.status)),
              1);
  }
}

TEST_F(CampaignTest, ControlCharactersFromTheServiceOrTheFileReachNoTerminalRaw) {
  WriteFile(receivers_, "receiver\n09\x1b[2J1\n09120000002\n");
  ScriptedService service(*state_, [](int) { return Refusal(5, "bad \u009b2J key"); });
  ChildResult r = Run(Start({"--skip-bad-rows"}), service.Url());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, Not(HasSubstr("\x1b")));
  EXPECT_THAT(r.err, Not(HasSubstr("\u009b")));
  EXPECT_THAT(r.err, HasSubstr("09\\x1B[2J1"));
  EXPECT_THAT(r.err, HasSubstr("5 bad \\u009B2J key"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"report", journal_}, {"report", journal_, "--json"},
        {"report", journal_, "--csv"}}) {
    r = Run(args, kRecorded);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("\x1b"))) << args.back();
  }
}

TEST_F(CampaignTest, ReportCsvCellsThatASpreadsheetWouldRunAreWrittenAsText) {
  WriteFile(receivers_,
            "receiver\n+989120000001\n\"=HYPERLINK(\"\"http://x\"\")\"\n@SUM(1)\n-2+3\n09120000005\n");
  ChildResult r = Run(Start({"--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  r = Run({"report", journal_, "--csv"}, kRecorded);
  // A plain number cannot be a formula: it keeps no apostrophe.
  EXPECT_THAT(r.out, HasSubstr("\r\n2,+989120000001,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n3,\"'=HYPERLINK(\"\"http://x\"\")\",,skipped,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n4,'@SUM(1),,skipped,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n5,'-2+3,,skipped,"));
  EXPECT_THAT(r.out, HasSubstr("\r\n6,09120000005,"));
  r = Run({"--help"}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("apostrophe, so that a spreadsheet shows it as text"));
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(CampaignTest, AFileThatIsNoJournalIsRefusedBeforeAnythingInItChanges) {
  const std::string foreign = (dir_ / "foreign.db").string();
  {
    sqlite::Database other(foreign, sqlite::Database::Mode::kCreate);
    other.Execute("CREATE TABLE t(x); INSERT INTO t VALUES(1)");
  }
  // An SQLite database with a journal's tables but another application's mark.
  const std::string lookalike = (dir_ / "lookalike.db").string();
  WriteReceivers(5);
  ASSERT_EQ(Run(Start({"--skip-bad-rows"}), "http://127.0.0.1:" + std::to_string(ClosedPort()))
                .exitStatus,
            1);
  std::filesystem::copy_file(journal_, lookalike);
  {
    sqlite::Database db(lookalike, sqlite::Database::Mode::kReadWrite);
    db.SetApplicationId(0x12345678);
  }
  for (const std::string& file : {foreign, lookalike}) {
    const std::string before = FileBytes(file);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"resume", file}, {"track", file}, {"report", file},
          {"settle", file, "--sent", "all"}}) {
      ChildResult r = Run(args, kRecorded);
      EXPECT_EQ(r.exitStatus, 1) << args[0];
      EXPECT_EQ(r.err, "tolumbra: Journal " + file + " is not a campaign journal\n") << args[0];
    }
    EXPECT_EQ(FileBytes(file), before) << file;
    EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << file;
  }
}

// A journal made before journals were marked and kept numbers, a target and
// a history: a report reads it as it is; a resume marks it and goes on.
TEST_F(CampaignTest, AJournalFromBeforeIsReadAndCarriedOn) {
  WriteReceivers(20);
  ASSERT_EQ(Run(Start(), "http://127.0.0.1:" + std::to_string(ClosedPort())).exitStatus, 1);
  JournalExecute(std::string(kToVersion0) +
                 "PRAGMA application_id = 0; DROP TABLE history; DROP INDEX receivers_by_number; "
                 "ALTER TABLE receivers DROP COLUMN number; "
                 "DELETE FROM settings WHERE name LIKE 'target_%'");
  ChildResult r = Run({"report", journal_, "--csv"}, kRecorded);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\r\n2," + Receiver(1) + ",,pending,,,,,hello,1,\r\n"));
  // No target recorded: this run's becomes the campaign's.
  r = Run({"resume", journal_});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(20), 0);
  r = Run({"report", journal_}, kRecorded);
  EXPECT_THAT(r.out, HasSubstr("Target: " + Description(url_) + "\n"));
  EXPECT_THAT(r.out, HasSubstr("target recorded: " + Description(url_) + "\n"));
  EXPECT_EQ(sqlite::ReadApplicationId(journal_).value_or(0), 0x544C4A31);
}

TEST_F(CampaignTest, ReportReadsAJournalAnotherRunIsWritingAndChangesNothing) {
  WriteReceivers(30);
  ASSERT_EQ(Run(Start()).exitStatus, 0);
  // Another run in the middle of a commit.
  sqlite::Database holder(journal_, sqlite::Database::Mode::kReadWrite);
  sqlite::Transaction writing(holder);
  holder.Execute("UPDATE receivers SET state = 'pending' WHERE line = 2");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"report", journal_}, {"report", journal_, "--csv"}}) {
    ChildResult r = Run(args, kRecorded);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::AnyOf(HasSubstr("  sent       30\n"), HasSubstr(",sent,")));
  }
  if (::geteuid() != 0) {
    // A read-only copy in a read-only folder, as on a read-only file system.
    const auto folder = dir_ / "readonly";
    std::filesystem::create_directory(folder);
    const std::string copy = (folder / "campaign.db").string();
    writing.Commit();
    {
      sqlite::Database checkpoint(journal_, sqlite::Database::Mode::kReadWrite);
      checkpoint.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::copy_file(journal_, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    ChildResult r = Run({"report", copy}, kRecorded);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("30 rows"));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace tolumbra::cli
