// Campaigns end to end: the tool runs as a child process against the sandbox
// (in this process, on loopback), and what the sandbox received is held
// against the journal. Kills land at random moments; every run has a time
// limit.

#include <regex>

#include "campaign_fixture.h"
#include "cli/campaign_command.h"
#include "cli/tolumbra_cli.h"

namespace tolumbra::cli {
namespace {

TEST_F(CampaignTest, SendsEveryReceiverOnceThenTracksAndReports) {
  WriteReceivers(1000);
  ChildResult r = Run(Start({"--batch", "64", "--parallel", "4", "--json"}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"rows\":1000,\"pending\":0,\"in_flight\":0,\"sent\":1000,"
                               "\"uncertain\":0,\"skipped\":0,\"excluded\":0,\"cancelled\":0,"
                               "\"done_this_run\":1000"));
  EXPECT_THAT(r.out, HasSubstr("\"stopped\":null"));
  EXPECT_EQ(ExpectEachOnceOrUncertain(1000), 0);
  EXPECT_EQ(JournalCount("SELECT count(*) FROM batches WHERE outcome = 'sent'"),
            16);  // 15 of 64, one of 40

  r = Run({"track", journal_, "--every", "1", "--for", "0"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1 rounds, 1000 status changes; 1000 messages still to follow"));
  for (const auto& row : ReportRows()) EXPECT_EQ(row.lastStatus, "1") << row.line;  // queued
  EXPECT_EQ(JournalCount("SELECT count(*) FROM statuses"), 1000);

  r = Run({"report", journal_});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1000 rows\n  pending    0\n  in flight  0\n  sent       1000\n"));
  EXPECT_THAT(r.out, HasSubstr("Last status of the sent rows:\n  1          1000\n"));

  // Nothing is left to send: a resume sends nothing more.
  r = Run({"resume", journal_});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out,
              HasSubstr("sent 1000 of 1000 rows (pending 0, uncertain 0, skipped 0); this run 0 "));
  EXPECT_EQ(ExpectEachOnceOrUncertain(1000), 0);
}

// Every worker's exchanges go to the one dump file, each whole: its request,
// its response and its end line, with no other exchange in between.
TEST_F(CampaignTest, DumpFileHoldsEveryExchangeOfEveryWorkerWhole) {
  WriteReceivers(400);
  const std::string dump = (dir_ / "dump.txt").string();
  ChildResult r = Run(Start({"--batch", "20", "--parallel", "4", "--dump", dump}));
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("--- request")));
  std::ifstream in(dump, std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), Not(HasSubstr(kApiKey)));
  enum class At { kBetween, kRequest, kResponse } at = At::kBetween;
  std::string label;
  int sends = 0, exchanges = 0;
  std::istringstream lines(text.str());
  static const std::regex end("--- (failed after )?[0-9]+\\.[0-9]{3} ms.*---");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("--- request ")) {
      ASSERT_EQ(at, At::kBetween) << line;
      label = line.substr(12);
      at = At::kRequest;
    } else if (line.starts_with("--- response ")) {
      ASSERT_EQ(at, At::kRequest) << line;
      ASSERT_EQ(line.substr(13), label);
      at = At::kResponse;
    } else if (std::regex_match(line, end)) {
      ASSERT_EQ(at, At::kResponse) << line;
      at = At::kBetween;
      ++exchanges;
      if (label == "SendArrayByApikey ---") ++sends;
    } else if (line.find("<apikey>") != std::string::npos) {
      EXPECT_THAT(line, HasSubstr("<apikey>********</apikey>"));
    }
  }
  EXPECT_EQ(at, At::kBetween);
  EXPECT_EQ(sends, 20);
  EXPECT_GT(exchanges, sends);  // the descriptions' GETs as well
}

TEST_F(CampaignTest, TrackAsksNoMoreAboutMessagesWhoseStatusIsFinal) {
  WriteReceivers(150);
  ASSERT_EQ(Run(Start({"--final-statuses", "1,3"})).exitStatus, 0);
  ChildResult r = Run({"track", journal_, "--json", "--every", "1", "--for", "30"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // Queued (1) is final here: one round, and nothing is left to follow.
  EXPECT_EQ(r.out, "{\"rounds\":1,\"changes\":150,\"unfinished\":0}\n");
  r = Run({"track", journal_, "--json"});
  EXPECT_EQ(r.out, "{\"rounds\":1,\"changes\":0,\"unfinished\":0}\n");
  EXPECT_EQ(JournalCount("SELECT count(*) FROM statuses WHERE status = 1"), 150);
}

TEST_F(CampaignTest, KilledAtRandomMomentsAndResumedSendsEachReceiverOnceOrListsItUncertain) {
  std::random_device seedSource;
  const unsigned seed = seedSource();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int kRows = 3000;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartSandbox();
    std::filesystem::remove(journal_);
    WriteReceivers(kRows);
    // About 0.6 s of sending; each run is killed after a random while, up to
    // three times, and then resumed to the end. A start killed before its
    // journal was complete has sent nothing and is made again.
    const std::vector<std::string> start =
        Start({"--batch", "50", "--parallel", "4", "--rate", "5000"});
    auto unstarted = [&](const ChildResult& r) {
      const bool notMade =
          r.err.find("does not exist") != std::string::npos ||
          r.err.find("is not a campaign journal") != std::string::npos ||
          r.err.find("stopped before all receivers were read in") != std::string::npos;
      if (notMade) {
        EXPECT_EQ(state_->ReceivedList(), "") << "sent from a journal that was never complete";
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
      }
      return notMade;
    };
    std::vector<std::string> args = start;
    for (int kill = 0; kill < 3; ++kill) {
      auto child = Launch(args);
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 250)(random)));
      child->Signal(SIGKILL);
      ChildResult r = child->Wait(kRunLimit);
      if (r.exitStatus >= 0 && !unstarted(r)) break;  // it had finished already
      args =
          std::filesystem::exists(journal_) ? std::vector<std::string>{"resume", journal_} : start;
    }
    ChildResult r = Run({"resume", journal_});
    if (unstarted(r)) r = Run(start);
    EXPECT_THAT(r.exitStatus, ::testing::AnyOf(0, 1)) << r.err;
    const int uncertain = ExpectEachOnceOrUncertain(kRows);
    EXPECT_EQ(r.exitStatus, uncertain > 0 ? 1 : 0) << r.err;
    // At most parallel (4) batches of 50 can be in flight at each kill.
    EXPECT_LE(uncertain, 3 * 4 * 50);
  }
}

// A service that drops the connection of one call after having carried it out.
// Answers keep their connection, so the dropped call is one on a kept
// connection, which the HTTP client must not send again on a new one.
class DroppingService {
 public:
  DroppingService(sandbox::SandboxState& state, int dropPost)
      : endpoint_(state, std::string(testing::kServiceNamespace)), dropPost_(dropPost) {
    server_.SetHandler([this](const testing::RecordedRequest& r) {
      if (r.Method() == "GET")
        return testing::Answer::Xml(testing::ServiceDescription(server_.Url("/soap/v1.asmx")));
      sandbox::SoapAnswer answer = endpoint_.Answer(r.body, r.Header("SOAPAction").value_or(""));
      if (++posts_ == dropPost_) return testing::Answer::DropConnection();
      return testing::Answer::Xml(answer.body, answer.httpStatus);
    });
  }
  std::string Url() const { return server_.BaseUrl(); }
  std::vector<testing::RecordedRequest> Requests() const { return server_.Requests(); }

 private:
  sandbox::SoapEndpoint endpoint_;
  int dropPost_;
  std::atomic<int> posts_{0};
  testing::FixtureServer server_;
};

TEST_F(CampaignTest, AConnectionDroppedAfterTheServiceActedLeavesItsRowsUncertainNotResent) {
  WriteReceivers(100);
  DroppingService service(*state_, 3);
  ChildResult r = Run(Start({"--batch", "10", "--parallel", "1"}), service.Url());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, HasSubstr("may have reached the service"));
  EXPECT_THAT(r.err, HasSubstr("its 10 rows are uncertain"));
  EXPECT_EQ(Received().size(), 30u);  // the dropped call was carried out

  r = Run({"resume", journal_}, service.Url());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, HasSubstr("10 rows are uncertain; 'campaign report' lists them"));
  EXPECT_EQ(ExpectEachOnceOrUncertain(100), 10);
  r = Run({"report", journal_}, kRecorded);
  for (int i = 21; i <= 30; ++i)
    EXPECT_THAT(r.out,
                HasSubstr("  line " + std::to_string(i + 1) + "  " + Receiver(i) + " (+98" +
                          Receiver(i).substr(1) + ")  batch 3:"));

  // The operator may decide to send them again, and then they go out twice.
  r = Run({"resume", journal_, "--resend-uncertain"}, service.Url());
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("10 uncertain rows go out again"));
  EXPECT_EQ(Received()[Receiver(25)].size(), 2u);
  EXPECT_EQ(Received()[Receiver(35)].size(), 1u);
}

// The description cannot be fetched.
TEST_F(CampaignTest, AFailureBeforeAnyRequestLeftKeepsTheRowsPendingForResume) {
  ExpectPendingWhenNothingWasSent("http://127.0.0.1:" + std::to_string(ClosedPort()), {});
}

// Direct mode: the endpoint refuses the connection of the POST itself.
TEST_F(CampaignTest, ARefusedConnectionOfThePostKeepsTheRowsPending) {
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/soap/v1.asmx";
  ExpectPendingWhenNothingWasSent(url_, {"--endpoint", endpoint});
}

TEST_F(CampaignTest, RowsOwnMessageAndSenderTakeThePlaceOfTheCommonOnes) {
  WriteFile(receivers_,
            "Receiver,message,SENDER\n"
            "09120000001,,\n"
            "09120000002,\"own, with a comma\",\n"
            "+989120000003,,30004\n");
  DroppingService service(*state_, 0);
  ChildResult r = Run(Start({"--sender", "10004346"}), service.Url());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::string body;
  for (const auto& req : service.Requests())
    if (req.Method() == "POST") body = req.body;
  EXPECT_EQ(
      testing::ElementText(body, "receptor"),
      "<string>09120000001</string><string>09120000002</string><string>+989120000003</string>");
  EXPECT_EQ(testing::ElementText(body, "message"),
            "<string>hello</string><string>own, with a comma</string><string>hello</string>");
  EXPECT_EQ(testing::ElementText(body, "sender"),
            "<string>10004346</string><string>10004346</string><string>30004</string>");
  // The key goes in the request and nowhere into the journal.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream file(journal_ + suffix, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes.find(kApiKey), std::string::npos) << suffix;
  }
  EXPECT_THAT(body, HasSubstr("<apikey>" + kApiKey + "</apikey>"));
}

TEST_F(CampaignTest, TheServicesRateLimitIsWaitedOutAndOurOwnRateIsKept) {
  StartSandbox(300);
  WriteReceivers(900);
  auto begin = std::chrono::steady_clock::now();
  ChildResult r = Run(Start({"--rate", "1000", "--parallel", "2"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_GT(std::chrono::steady_clock::now() - begin, 1000ms);  // 300 in each of three seconds
  EXPECT_GT(JournalCount("SELECT count(*) FROM batches WHERE outcome = 'refused' AND status = 12"),
            0);
  EXPECT_EQ(ExpectEachOnceOrUncertain(900), 0);

  StartSandbox();
  std::filesystem::remove(journal_);
  WriteReceivers(600);
  begin = std::chrono::steady_clock::now();
  r = Run(Start({"--rate", "400"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1250ms);  // the last 100 may leave at 1.25 s
  EXPECT_EQ(JournalCount("SELECT count(*) FROM batches WHERE outcome = 'refused'"), 0);
  EXPECT_EQ(ExpectEachOnceOrUncertain(600), 0);
}

TEST_F(CampaignTest, BadRowsAreListedByLineAndStopTheStartUnlessSkipped) {
  WriteFile(receivers_,
            "receiver\n"
            "09120000001\n"
            "\n"
            "\"\"\n"
            "0912abc\n"
            "09120000001\n"
            "+98912_0000002\n"
            "++989120000003\n"
            "09120000004,extra\n"
            "09120000005\n");
  ChildResult r = Run(Start());
  EXPECT_EQ(r.exitStatus, 1);
  const std::string where = "tolumbra: " + receivers_ + " line ";
  EXPECT_THAT(r.err, HasSubstr(where + "4: the receiver is empty\n"));
  EXPECT_THAT(r.err, HasSubstr(where + "5: the receiver '0912abc' is not a number"));
  EXPECT_THAT(r.err, HasSubstr(where + "6: the receiver 09120000001 is 09120000001 on line 2\n"));
  EXPECT_THAT(r.err, HasSubstr(where + "7: the receiver '+98912_0000002' is not a number"));
  EXPECT_THAT(r.err, HasSubstr(where + "8: the receiver '++989120000003' is not a number"));
  EXPECT_THAT(r.err, HasSubstr(where + "9: 2 fields where the header names 1\n"));
  EXPECT_THAT(r.err, HasSubstr("6 bad rows in " + receivers_ + "; nothing was sent"));
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(state_->ReceivedList(), "");

  r = Run(Start({"--skip-bad-rows"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(Received().size(), 2u);
  r = Run({"report", journal_, "--state", "skipped"});
  EXPECT_THAT(r.out, HasSubstr("  sent       2\n  uncertain  0\n  skipped    6\n"));
  EXPECT_THAT(r.out, HasSubstr("\nRows (6):\n  LINE  RECEIVER  "));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("\n     4  -  +-  +skipped( +-){6}  the receiver is empty\n"));
}

TEST_F(CampaignTest, AFileThatCannotServeIsRefusedBeforeAJournalIsMade) {
  struct Case {
    std::string content;
    std::vector<std::string> extra;
    std::string expected;
  };
  const Case kCases[] = {
      {"number\n0912\n", {}, "line 1: the header row names no 'receiver' column"},
      {"receiver,name,name\n0912,a,b\n", {}, "column 'name' named twice"},
      {"message\nhi\n", {}, "line 1: the header row names no 'receiver' column"},
      {"", {}, "has no header row"},
      {"receiver,receiver\n0912,0913\n", {}, "column 'receiver' named twice"},
      {"receiver\n\"0912\n", {}, "line 2: a quoted field is not closed"},
  };
  for (const auto& c : kCases) {
    WriteFile(receivers_, c.content);
    ChildResult r = Run(Start(c.extra));
    EXPECT_EQ(r.exitStatus, 1) << c.content;
    EXPECT_THAT(r.err, HasSubstr(c.expected)) << c.content;
    EXPECT_FALSE(std::filesystem::exists(journal_)) << c.content;
  }
  WriteFile(receivers_, "receiver\n09120000001\n");
  ChildResult r = Run({"start", journal_, "--receivers", receivers_});
  EXPECT_THAT(r.err, HasSubstr("line 2: no message text"));
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(CampaignTest, ALockedCorruptOrForeignJournalGivesAClearErrorAndSendsNothing) {
  WriteReceivers(50);
  // A journal with everything pending: its first start could not reach the service.
  ASSERT_EQ(Run(Start(), "http://127.0.0.1:" + std::to_string(ClosedPort())).exitStatus, 1);
  {
    sqlite::Database holder(journal_, sqlite::Database::Mode::kReadWrite);
    sqlite::Transaction lock(holder);
    ChildResult r = Run({"resume", journal_}, kRecorded);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tolumbra: Journal " + journal_ + ": database is locked\n");
  }
  EXPECT_EQ(state_->ReceivedList(), "");

  if (::geteuid() != 0) {
    std::filesystem::permissions(journal_, std::filesystem::perms::owner_read);
    ChildResult r = Run({"resume", journal_});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(r.err, HasSubstr("readonly database"));
    std::filesystem::permissions(journal_, std::filesystem::perms::owner_all);
  }

  struct Case {
    std::string content;
    std::string expected;
  };
  const std::string foreign = (dir_ / "foreign.db").string();
  {
    sqlite::Database other(foreign, sqlite::Database::Mode::kCreate);
    other.Execute("CREATE TABLE t(x)");
  }
  std::ifstream foreignFile(foreign, std::ios::binary);
  const std::string foreignBytes((std::istreambuf_iterator<char>(foreignFile)), {});
  const Case kCases[] = {
      {std::string(8192, '\x5a'), " is not a campaign journal\n"},
      {foreignBytes, " is not a campaign journal\n"},
  };
  for (const auto& c : kCases) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
    WriteFile(journal_, c.content);
    for (const char* sub : {"resume", "track", "report"}) {
      ChildResult r = Run({sub, journal_});
      EXPECT_EQ(r.exitStatus, 1) << sub;
      EXPECT_EQ(r.err, "tolumbra: Journal " + journal_ + c.expected) << sub;
    }
    ChildResult r = Run(Start());
    EXPECT_THAT(r.err, HasSubstr("exists already")) << "start never takes over a file";
  }
  EXPECT_EQ(state_->ReceivedList(), "");
  ChildResult r = Run({"resume", (dir_ / "missing.db").string()});
  EXPECT_EQ(r.err, "tolumbra: Journal " + (dir_ / "missing.db").string() + " does not exist\n");
}

TEST_F(CampaignTest, OneRunAtATimeSendsFromAJournalWhileReportsStillRead) {
  WriteReceivers(600);
  auto first = Launch(Start({"--rate", "300"}));
  auto sending = [&] {
    try {
      return std::filesystem::exists(journal_) &&
             JournalCount("SELECT count(*) FROM receivers WHERE state = 'sent'") > 0;
    } catch (const std::exception&) {
      return false;  // not made yet
    }
  };
  for (int i = 0; i < 500 && !sending(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(sending());
  for (std::vector<std::string> args :
       {std::vector<std::string>{"resume", journal_, "--resend-uncertain"},
        std::vector<std::string>{"track", journal_}}) {
    ChildResult r = Run(args);
    EXPECT_EQ(r.exitStatus, 1) << args[0];
    EXPECT_EQ(r.err, "tolumbra: Journal " + journal_ + " is in use by another run of the tool\n");
  }
  ChildResult report = Run({"report", journal_});
  EXPECT_EQ(report.exitStatus, 0) << report.err;
  EXPECT_THAT(report.out, HasSubstr("600 rows"));
  ChildResult r = first->Wait(kRunLimit);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(600), 0);
}

TEST_F(CampaignTest, ASecondCtrlCEndsTheToolAtOnceWhileACallIsInFlight) {
  WriteReceivers(20);
  // The calls are never answered: the first Ctrl-C waits for them.
  ScriptedService service(*state_, [](int) { return testing::Answer::Never(); });
  auto child = Launch(Start({"--parallel", "1"}), service.Url());
  service.WaitForPost();
  ASSERT_EQ(service.Posts(), 1);
  child->Signal(SIGINT);
  std::this_thread::sleep_for(300ms);
  child->Signal(SIGINT);
  ChildResult r = child->Wait(kRunLimit);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGINT) << r.err;
  EXPECT_EQ(JournalCount("SELECT count(*) FROM receivers WHERE state = 'in flight'"), 20)
      << "left for the next resume to make uncertain";
}

TEST_F(CampaignTest, CtrlCFinishesTheCallsInFlightRecordsThemAndStops) {
  ChildResult r = StartStoppedByCtrlC();
  EXPECT_EQ(r.exitStatus, kExitInterrupted) << r.err;
  EXPECT_THAT(r.err,
              HasSubstr("campaign stopped; 'campaign resume " + journal_ + "' continues it"));
  EXPECT_EQ(
      JournalCount("SELECT count(*) FROM receivers WHERE state IN ('in flight', 'uncertain')"), 0);
  const int64_t sent = JournalCount("SELECT count(*) FROM receivers WHERE state = 'sent'");
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 2000);
  EXPECT_EQ(static_cast<int64_t>(Received().size()), sent);

  r = Run({"resume", journal_});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(ExpectEachOnceOrUncertain(2000), 0);
}

TEST(CampaignCommandLine, MistakesAreUsageErrorsBeforeAnythingIsReadOrSent) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case kCases[] = {
      {{"campaign"}, "campaign needs start, resume, track, report, settle or cancel"},
      {{"campaign", "settle", "j.db"},
       "campaign settle needs --sent LINES|all or --resend LINES|all"},
      {{"campaign", "settle", "j.db", "--sent", "3,x"},
       "--sent takes 'all' or line numbers and ranges, e.g. 3,7,10-20"},
      {{"campaign", "settle", "j.db", "--resend", "9-4"}, "--resend takes 'all'"},
      {{"campaign", "settle", "j.db", "--sent", "2-5", "--resend", "5"},
       "--sent and --resend name the same rows"},
      {{"campaign", "settle", "j.db", "--sent", "all", "--batch", "5"},
       "--batch is not an option of 'campaign settle'"},
      {{"campaign", "start", "j.db", "--receivers", "r.csv", "--max-length", "0"},
       "--max-length takes a whole number from 1"},
      {{"campaign", "start", "j.db", "--receivers", "r.csv", "--give-up-after", "0"},
       "--give-up-after takes a number of at least 1"},
      {{"campaign", "resume", "j.db", "--region", "DE"},
       "--region is not an option of 'campaign resume'"},
      {{"campaign", "report", "j.db", "--retarget", "http://127.0.0.1:1"},
       "--retarget is not an option of 'campaign report'"},
      {{"campaign", "begin", "j.db"}, "unknown campaign command 'begin'"},
      {{"campaign", "start"}, "campaign start needs a JOURNAL file"},
      {{"campaign", "start", "j.db"}, "campaign start needs --receivers FILE"},
      {{"campaign", "resume", "j.db", "--receivers", "r.csv"},
       "--receivers is not an option of 'campaign resume'"},
      {{"campaign", "report", "j.db", "--every", "5"},
       "--every is not an option of 'campaign report'"},
      {{"--dump", "campaign", "report", "j.db"}, "--dump is not available for campaigns"},
      {{"campaign", "start", "j.db", "--receivers", "r.csv", "--batch", "0"},
       "--batch takes a whole number from 1 to 100000"},
      {{"campaign", "start", "j.db", "--receivers", "r.csv", "--rate", "fast"},
       "--rate takes a number"},
      {{"campaign", "resume", "j.db", "sender=1"}, "only apikey=VALUE may follow the journal"},
      {{"campaign", "resume", "j.db"}, "no API key given"},
      {{"campaign", "track", "j.db", "--bogus"}, "unknown option '--bogus'"},
      {{"campaign", "resume", "j.db", "--retarget", "ftp://alice:pw@127.0.0.1"},
       "--retarget: Invalid url 'ftp://********@127.0.0.1' - only supports 'http' and 'https' "
       "schemes"},
      {{"campaign", "track", "j.db", "--retarget", "http://127.0.0.1:1/soap"},
       "--retarget is the scheme, host and optional port of the service, without a path"},
  };
  for (const auto& c : kCases) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_TRUE(IsCampaignCommand(c.args) || c.args[0] != "campaign");
    const int status = RunTolumbra(c.args, in, out, err, {});
    EXPECT_EQ(status, 2) << c.expected;
    EXPECT_THAT(err.str(), HasSubstr("tolumbra: " + c.expected)) << err.str();
    EXPECT_TRUE(err.str().ends_with("\nTry 'tolumbra campaign --help' for more information.\n"))
        << err.str();
    EXPECT_FALSE(std::filesystem::exists("j.db"));
  }
  EXPECT_TRUE(IsCampaignCommand(std::vector<std::string>{"--timeout", "5", "campaign", "report"}));
  EXPECT_TRUE(IsCampaignCommand(std::vector<std::string>{"--service-url=http://x", "campaign"}));
  EXPECT_FALSE(
      IsCampaignCommand(std::vector<std::string>{"--wsdl", "campaign", "RemainCreditByApiKey"}));
  EXPECT_FALSE(IsCampaignCommand(std::vector<std::string>{"RemainCreditByApiKey", "campaign"}));
}

}  // namespace
}  // namespace tolumbra::cli
