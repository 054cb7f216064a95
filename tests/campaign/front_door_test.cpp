// Every campaign command through the library's front door alone, without
// the tool: against the sandbox in this process, told through an observer,
// stopped through a stop token.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stop_token>

#include "campaign/campaign.h"
#include "platform/exception.h"
#include "platform/sqlite_db.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "sandbox/service_description.h"
#include "sandbox/soap_endpoint.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"
#include "support/temp_dir.h"

// The address space cap of one test leaves no room for a sanitizer's shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLUMBRA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature, GCC through the macros tested above. The inner
// #if stands on its own line because a compiler without __has_feature could not parse the call,
// even behind a defined() in the same condition.
#define TOLUMBRA_SANITIZED 1
#endif
#endif

namespace tolumbra::campaign {
namespace {

using ::testing::HasSubstr;

// What a run names of a target: the service at `url`.
TargetChoice At(const std::string& url) {
  TargetChoice choice;
  choice.serviceUrl = url;
  return choice;
}

// What the front door told, in order.
class Recorder final : public Observer {
 public:
  // The callbacks append to plain vectors without a lock, so they must not overlap, and a test
  // reads the vectors after the command has returned.
  void OnBadRow(const BadRow& bad) override { badRows.push_back(bad); }
  void OnPrepared(const Preparation& p) override { prepared.push_back(p); }
  void OnProgress(const SendProgress& p) override { progress.push_back(p); }
  void OnBatch(const BatchReport& b) override {
    batches.push_back(b);
    // Asking from inside the callback stops the run right after a batch is told. A later batch may
    // ask again: a second request changes nothing.
    if (stopAfterBatch) stop.request_stop();
  }
  void OnThrottle(const ThrottleReport& t) override { throttle.push_back(t); }
  void OnTrackRound(const TrackRound& r) override { rounds.push_back(r); }

  std::vector<BadRow> badRows;
  std::vector<Preparation> prepared;
  std::vector<SendProgress> progress;
  std::vector<BatchReport> batches;
  std::vector<ThrottleReport> throttle;
  std::vector<TrackRound> rounds;
  bool stopAfterBatch = false;
  // It reaches a run when the test passes this source's token to the command; a recorder used
  // without it stops nothing.
  std::stop_source stop;
};

class FrontDoor : public ::testing::Test {
 protected:
  // Sets up the account and the server but no journal: journal_ and receivers_ are mere paths
  // until a test writes the one and a command makes the other.
  void SetUp() override {
    sandbox::AddDemoAccount(state_, now_, 1'000'000'000);
    // Port 0 lets the system pick a free port, which Start returns, so tests running side by side
    // do not collide.
    url_ = "http://127.0.0.1:" + std::to_string(server_.Start("127.0.0.1", 0));
    journal_ = (dir_ / "campaign.db").string();
    receivers_ = (dir_ / "receivers.csv").string();
  }

  void WriteReceivers(int count, const std::string& extra = {}) {
    std::ofstream out(receivers_, std::ios::binary | std::ios::trunc);
    out << "receiver\n";
    // The sum is taken before the output, so i = 1 gives 0912 followed by 1000001, that is
    // 09121000001: eleven digits whatever the count used here.
    for (int i = 1; i <= count; ++i) out << "0912" << 1000000 + i << '\n';
    out << extra;
  }

  // A start that goes through as it stands. Tests change their copy; the batch of 10 is what their
  // expected batch counts rest on.
  StartOptions Plan() const {
    StartOptions plan;
    plan.journal = journal_;
    plan.receivers = receivers_;
    plan.settings.message = "hello";
    plan.settings.batch = 10;
    plan.settings.parallel = 2;
    plan.target.serviceUrl = url_;
    plan.connection.apikey = ApiKey(u"demo-key-0001");
    return plan;
  }
  // Options for a command on a journal that exists. No service is named, so the command uses the
  // one the start recorded there.
  template <typename Options>
  Options On() const {
    Options options;
    options.journal = journal_;
    options.connection.apikey = ApiKey(u"demo-key-0001");
    return options;
  }

  // Counts messages, not distinct receivers: a row sent twice counts twice, which is how the tests
  // notice a repeat.
  size_t Received() const {
    const std::string list = state_.ReceivedList();
    return static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
  }
  // Changes the journal behind the library's back, to make states that a test could not easily
  // bring about. The connection closes on return, before the next command opens the file.
  void Execute(const std::string& sql) {
    sqlite::Database db(journal_, sqlite::Database::Mode::kReadWrite);
    db.Execute(sql);
  }
  // Reads the state through a report, so it sees what a caller of the library sees. A line the
  // journal does not hold gives an empty string.
  std::string StateOf(int64_t line) {
    std::string state;
    ReportCampaign({journal_, {}}).journal.ForEachRow([&](const RowReport& row) {
      if (row.line == line) state = row.state;
    });
    return state;
  }

  // The order of the members matters: dir_ refers into temp_, state_ reads now_ and server_ uses
  // state_. Destruction runs the other way, so the server goes first and the directory last.
  testing::TempDir temp_;
  const std::filesystem::path& dir_ = temp_.Path();
  // The sandbox's clock, set once when the fixture is made. It is atomic because the sandbox may
  // read it from a thread of its own.
  std::atomic<int64_t> now_{static_cast<int64_t>(std::time(nullptr))};
  sandbox::SandboxState state_{[this] { return now_.load(); }};
  sandbox::SandboxServer server_{state_, std::string(sandbox::kDefaultServiceNamespace)};
  std::string url_, journal_, receivers_;
};

// The steps build on one another: each command works on the journal as the one before left it, so
// their order cannot be changed without new expected numbers.
TEST_F(FrontDoor, EveryCommandRunsThroughTheLibraryAlone) {
  WriteReceivers(30);
  StartOptions plan = Plan();
  // Each "hello" is one part, so 30 rows at 100 cost 3000, the figure the dry run, the start and
  // the report must agree on.
  plan.settings.pricePerPart = 100;

  Recorder dry;
  const DryRunResult tried = DryRunCampaign(plan, dry);
  EXPECT_EQ(tried.refusal, Refusal::kNone);
  EXPECT_EQ(tried.imported.rows, 30);
  ASSERT_TRUE(tried.credit);
  EXPECT_EQ(tried.credit->credit, 1'000'000'000);
  EXPECT_EQ(tried.credit->Cost(), 3000);
  // The dry run must leave the path free, as the start below makes its journal there.
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(Received(), 0u);

  Recorder started;
  const StartResult start = StartCampaign(plan, started);
  EXPECT_EQ(start.refusal, Refusal::kNone);
  EXPECT_EQ(start.sent.done, 30) << start.sent.stopReason;
  EXPECT_FALSE(start.sent.interrupted);
  EXPECT_EQ(start.sent.counts[RowState::kSent], 30);
  EXPECT_EQ(start.credit->Cost(), 3000);
  // 30 rows in batches of 10 make three calls; their order is not checked, since two may be out at
  // once.
  ASSERT_EQ(started.batches.size(), 3u);
  for (const BatchReport& b : started.batches) {
    EXPECT_EQ(b.kind, BatchReport::kSent);
    EXPECT_EQ(b.rows, 10);
  }
  ASSERT_FALSE(started.progress.empty());
  // The last progress must show the finished run: nothing done before it, 30 done in it and no row
  // still in flight.
  const SendProgress& last = started.progress.back();
  EXPECT_EQ(last.total, 30);
  EXPECT_EQ(last.alreadyDone, 0);
  EXPECT_EQ(last.doneThisRun, 30);
  EXPECT_EQ(last.counts[RowState::kSent], 30);
  EXPECT_EQ(last.counts[RowState::kInFlight], 0);
  EXPECT_EQ(Received(), 30u);

  auto track = On<TrackCampaignOptions>();
  // With no time to follow the campaign, tracking ends after its first round, so the test does not
  // wait.
  track.track.forSeconds = 0;
  Recorder tracked;
  const TrackSummary followed = TrackCampaign(track, tracked);
  EXPECT_EQ(followed.rounds, 1);
  ASSERT_FALSE(tracked.rounds.empty());
  EXPECT_EQ(tracked.rounds.back().asked, 30);

  // Three rows as a dropped connection leaves them: the operator's word.
  Execute("UPDATE receivers SET state = 'uncertain' WHERE line BETWEEN 2 AND 4");
  SettleOptions settle;
  settle.journal = journal_;
  settle.sent = ReadLineSelection("2");
  settle.resend = ReadLineSelection("3-4");
  const SettleResult settled = SettleCampaign(settle);
  EXPECT_EQ(settled.markedSent, 1);
  EXPECT_EQ(settled.queued, 2);
  EXPECT_EQ(settled.stillUncertain, 0);

  Recorder resumed;
  const ResumeResult resume = ResumeCampaign(On<ResumeOptions>(), resumed);
  EXPECT_EQ(resume.sent.done, 2) << resume.sent.stopReason;
  ASSERT_EQ(resumed.prepared.size(), 1u);
  EXPECT_EQ(resumed.prepared[0].inFlightMadeUncertain, 0);
  EXPECT_FALSE(resumed.prepared[0].movedTo);
  // The sandbox already had the two rows queued again, so it now holds 30 + 2 = 32 messages.
  EXPECT_EQ(Received(), 32u);

  Recorder cancelled;
  const CancelResult cancel = CancelCampaign(On<CancelOptions>(), cancelled);
  // Every row is sent by now, so the cancel finds none pending to take back.
  EXPECT_EQ(cancel.summary.pendingCancelled, 0);
  EXPECT_EQ(cancel.summary.asked, 0) << "not scheduled: nothing to call back";

  CampaignReport report = ReportCampaign({journal_, At(url_)});
  // The report counts rows: 27 untouched, 1 settled as sent and 2 sent again make 30. The cost
  // stays 30 x 100 although 32 messages arrived.
  EXPECT_EQ(report.summary.states[RowState::kSent], 30);
  EXPECT_EQ(report.summary.partsSent, 30);
  EXPECT_EQ(report.summary.cost, 3000);
  EXPECT_EQ(report.pricePerPart, 100);
  EXPECT_FALSE(report.scheduledFor);
  ASSERT_TRUE(report.target);
  // The journal holds the full address of the description, while the run was given the base
  // address.
  EXPECT_EQ(report.target->Address(), url_ + "/soap/v1.asmx?wsdl");
  std::vector<std::string> events;
  for (const HistoryEntry& h : report.history) events.push_back(h.event);
  EXPECT_THAT(events, ::testing::IsSupersetOf({"settled as sent", "settled to send again"}));
}

// Every case uses the same journal path, which works because a refused command leaves no file
// there.
TEST_F(FrontDoor, ADryRunAndAStartRefuseWithNothingSentOrKept) {
  struct Case {
    const char* name;
    std::string extraRows;
    std::optional<int64_t> price;
    bool stopFirst;
    Refusal refusal;
  };
  // The extra row "12" is too short for a number. For the credit, 3 rows at 500,000,000 cost
  // 1,500,000,000 against the account's 1,000,000,000.
  const Case kCases[] = {
      {"bad row", "12\n", std::nullopt, false, Refusal::kBadRows},
      {"short credit", "", 500'000'000, false, Refusal::kShortCredit},
      {"stop asked", "", std::nullopt, true, Refusal::kStopRequested},
  };
  for (const Case& c : kCases) {
    WriteReceivers(3, c.extraRows);
    StartOptions plan = Plan();
    plan.settings.pricePerPart = c.price;
    std::stop_source stop;
    // The stop is asked for before either command begins, and both get a token of the same source.
    if (c.stopFirst) stop.request_stop();
    Recorder dry, start;
    EXPECT_EQ(DryRunCampaign(plan, dry, stop.get_token()).refusal, c.refusal) << c.name;
    const StartResult result = StartCampaign(plan, start, stop.get_token());
    EXPECT_EQ(result.refusal, c.refusal) << c.name;
    // The refusals for credit and for the stop must not come with a bad row; the first case must
    // tell exactly its one.
    EXPECT_EQ(start.badRows.size(), c.extraRows.empty() ? 0u : 1u) << c.name;
    EXPECT_FALSE(std::filesystem::exists(journal_)) << c.name;
    EXPECT_TRUE(start.batches.empty()) << c.name;
  }
  EXPECT_EQ(Received(), 0u);
}

// The file is read a chunk ahead of the rows being added: a record over the
// limit far down still comes after the bad rows above it, and keeps nothing.
TEST_F(FrontDoor, AFaultFarDownTheFileIsToldAfterTheBadRowsAboveIt) {
  WriteReceivers(6000, "0912" + std::string((1 << 20) + 10, '5') + "\n");
  {
    // Opening for reading and writing keeps the contents. The eleven characters written at offset
    // 9 replace the first number exactly, so no line moves, and the end of the block flushes them
    // before the start reads the file.
    std::ofstream out(receivers_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::string("receiver\n").size());
    out << "12345678901";  // line 2: not a number of the region
  }
  Recorder start;
  try {
    StartCampaign(Plan(), start);
    ADD_FAILURE() << "the start went through";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("line 6002"));
  }
  // The short number is told as a bad row, while the oversized record ends the start with an
  // exception and is not among the bad rows.
  ASSERT_EQ(start.badRows.size(), 1u);
  EXPECT_EQ(start.badRows[0].line, 2);
  EXPECT_FALSE(std::filesystem::exists(journal_));
  EXPECT_EQ(Received(), 0u);
}

TEST_F(FrontDoor, AStopAskedForLetsTheCallInFlightComeBackAndSendsNothingMore) {
  WriteReceivers(50);
  StartOptions plan = Plan();
  // With one call at a time, no other batch is on its way when the first is told and the stop is
  // asked for.
  plan.settings.parallel = 1;
  Recorder observer;
  observer.stopAfterBatch = true;
  const StartResult result = StartCampaign(plan, observer, observer.stop.get_token());
  EXPECT_TRUE(result.sent.interrupted);
  EXPECT_EQ(result.sent.stopCause, StopCause::kStopRequested);
  EXPECT_EQ(result.sent.counts[RowState::kInFlight], 0);
  // The journal and the sandbox must agree on what went out, and the rest must still be pending:
  // no row is lost or left in doubt by the stop.
  EXPECT_EQ(result.sent.counts[RowState::kSent], static_cast<int64_t>(Received()));
  EXPECT_LT(Received(), 50u);
  EXPECT_EQ(result.sent.counts[RowState::kPending], 50 - result.sent.counts[RowState::kSent]);

  Recorder resumed;
  // The counts cover the whole campaign, so they show 50 and not just this run's rows. 50 messages
  // received then means that no row went twice.
  EXPECT_EQ(ResumeCampaign(On<ResumeOptions>(), resumed).sent.counts[RowState::kSent], 50);
  EXPECT_EQ(Received(), 50u);
}

TEST_F(FrontDoor, ABusyServiceIsToldAsABatchRefusedAndTheThrottleSlowingDown) {
  // The first call is refused as busy (status 12); the sandbox answers the rest.
  sandbox::SoapEndpoint endpoint(state_, std::string(testing::kServiceNamespace));
  // Declared before the server, like the endpoint, so that both outlive the handler that refers to
  // them.
  std::atomic<int> posts{0};
  testing::FixtureServer server;
  server.SetHandler([&](const testing::RecordedRequest& r) {
    // The description gives this server's own address, so that the calls come here and not to the
    // sandbox's server. Reading it does not use up the busy answer, as only other requests are
    // counted.
    if (r.Method() == "GET")
      return testing::Answer::Xml(testing::ServiceDescription(server.Url("/soap/v1.asmx")));
    if (++posts == 1)
      return testing::Answer::Xml(
          testing::ResponseEnvelope("SendArrayByApikey", "", 12, "busy"));
    // The endpoint works on the fixture's state_, so rows sent through this server meet the same
    // demo account.
    const sandbox::SoapAnswer answer =
        endpoint.Answer(r.body, r.Header("SOAPAction").value_or(""));
    return testing::Answer::Xml(answer.body, answer.httpStatus);
  });
  WriteReceivers(20);
  StartOptions plan = Plan();
  // One call at a time makes the refused batch certain to be the first one told.
  plan.settings.parallel = 1;
  plan.target.serviceUrl = server.BaseUrl();
  Recorder observer;
  const StartResult result = StartCampaign(plan, observer);
  // The refused rows went out later in the same run: a busy answer slows the run but neither ends
  // it nor costs a row.
  EXPECT_EQ(result.sent.counts[RowState::kSent], 20) << result.sent.stopReason;
  ASSERT_FALSE(observer.batches.empty());
  EXPECT_EQ(observer.batches[0].kind, BatchReport::kRefused);
  EXPECT_EQ(observer.batches[0].status, 12);
  EXPECT_EQ(observer.batches[0].detail, "busy");
  EXPECT_EQ(result.sent.stopCause, StopCause::kNone);
  ASSERT_FALSE(observer.throttle.empty());
  EXPECT_TRUE(observer.throttle[0].slower);
  EXPECT_LT(observer.throttle[0].batch, 10);
}

// An empty name is recorded and reaches the proxy as given: the description
// then names its one service, but of its two SOAP ports none.
TEST_F(FrontDoor, EmptyServiceAndPortNamesLeaveTheChoiceToTheDescription) {
  WriteReceivers(3);
  StartOptions plan = Plan();
  // The port keeps its default here, so that the service alone is left open; the second run leaves
  // both open.
  plan.target.service = "";
  Recorder observer;
  const StartResult byService = StartCampaign(plan, observer);
  EXPECT_EQ(byService.sent.counts[RowState::kSent], 3) << byService.sent.stopReason;
  EXPECT_EQ(ReportCampaign({journal_, {}}).target->service, "");

  // SQLite keeps a write-ahead log and its index beside the database. All three must go before a
  // new journal is made at this path.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(journal_ + suffix);
  plan.target.port = "";
  const StartResult byPort = StartCampaign(plan, observer);
  EXPECT_EQ(byPort.sent.stopCause, StopCause::kNotSent);
  // The reason shows how far the choice got: the service was found to be v1, the port stayed open.
  EXPECT_THAT(byPort.sent.stopReason, HasSubstr("Service/Port 'v1'/''"));
  // The three messages are those of the first run.
  EXPECT_EQ(Received(), 3u);
}

TEST_F(FrontDoor, ASettleRefusedForOneLineChangesNoneOfTheOthers) {
  WriteReceivers(10);
  Recorder observer;
  StartOptions plan = Plan();
  // A port where nothing listens: the start makes the journal and imports the rows, which stay
  // pending.
  plan.target.serviceUrl = "http://127.0.0.1:1";  // nothing is sent
  EXPECT_EQ(StartCampaign(plan, observer).sent.stopCause, StopCause::kNotSent);
  Execute("UPDATE receivers SET state = 'uncertain' WHERE line BETWEEN 2 AND 6");
  SettleOptions settle;
  settle.journal = journal_;
  settle.sent = ReadLineSelection("4");
  settle.resend = ReadLineSelection("7");  // pending, not uncertain
  try {
    SettleCampaign(settle);
    ADD_FAILURE() << "a pending line was settled";
  } catch (const Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("line 7 is pending, not uncertain; nothing was settled"));
  }
  EXPECT_EQ(StateOf(4), "uncertain");
  for (const HistoryEntry& h : ReportCampaign({journal_, {}}).history)
    EXPECT_NE(h.event, "settled as sent");
}

TEST_F(FrontDoor, AReportNamingAnotherServiceIsRefusedNamingBoth) {
  WriteReceivers(3);
  Recorder observer;
  StartCampaign(Plan(), observer);
  const std::string other = "http://127.0.0.1:1";
  try {
    ReportCampaign({journal_, At(other)});
    ADD_FAILURE() << "a report named another service";
  } catch (const Exception& e) {
    // The whole message is compared: it gives the recorded address in full and the other one as
    // the caller wrote it.
    EXPECT_EQ(std::string(e.what()), "Journal " + journal_ + " sends to " + url_ +
                                         "/soap/v1.asmx?wsdl, but --service-url names " + other +
                                         "; nothing was sent ('--retarget URL' moves the "
                                         "campaign on purpose)");
  }
}

TEST(LineSelection, ReadsAllOrLinesAndRangesAndNothingElse) {
  const auto all = ReadLineSelection("all");
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->all);
  const auto some = ReadLineSelection("3,7,10-20");
  ASSERT_TRUE(some);
  // A single line counts as a range too, so "3,7,10-20" makes three.
  ASSERT_EQ(some->ranges.size(), 3u);
  EXPECT_EQ(some->ranges[2].first, 10);
  EXPECT_EQ(some->ranges[2].last, 20);
  // Lines count from 1, so 0 is refused, as are a range running backwards, an empty item and "all"
  // mixed with lines.
  for (const char* bad : {"", ",", "3,", "0", "-3", "9-4", "x10", "$10", "3,,4", "2-", "all,3"})
    EXPECT_FALSE(ReadLineSelection(bad)) << bad;
  EXPECT_TRUE(Overlap(*ReadLineSelection("2-5"), *ReadLineSelection("5")));
  EXPECT_FALSE(Overlap(*ReadLineSelection("2-4"), *ReadLineSelection("5,7")));
  EXPECT_TRUE(Overlap(*ReadLineSelection("all"), *ReadLineSelection("9")));
}

#ifndef TOLUMBRA_SANITIZED
// In a child process: the address space capped a little above what it
// holds, so that the workers' stacks find no room. Exits 0 when the send
// failed with its message and left every row pending.
[[noreturn]] void SendWithNoRoomForThreads(const std::string& path, const std::string& url) {
  Journal journal = Journal::Open(path);
  journal.TakeOver();
  const int64_t rows = journal.CountStates()[RowState::kPending];
  SendOptions send;
  // The most calls at once ask for the most stacks. At 8 MiB a stack, a common default, six would
  // already use up the 48 MiB left below.
  send.parallel = limits::kParallel.highest;
  ServiceOptions service;
  service.endpoint = url + "/soap/v1.asmx";
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // The first number in statm is the process's size in pages, taken as 4096 bytes here. The
  // journal is opened before this, so its memory is part of the size.
  const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (48u << 20);
  const rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
  int code = 1;
  try {
    SendPending(journal, service, u"demo-key-0001", send, QuietObserver());
  } catch (const Exception& e) {
    const bool told = std::string(e.what()).find("could not be started") != std::string::npos;
    code = told && journal.CountStates()[RowState::kPending] == rows ? 0 : 2;
  } catch (...) {
    code = 3;
  }
  // Leaves at once, without destructors or exit handlers, which would have to run under the cap.
  std::_Exit(code);
}

// Threads that cannot be started (no room for their stacks here) end the
// run with a message; no row has moved.
TEST_F(FrontDoor, CallsThatCannotAllStartFailWithEveryRowAsItWas) {
  // In this style the child runs the program anew up to the EXPECT_EXIT instead of going on from a
  // fork of a process with server threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteReceivers(20);
  {
    // Made without a start, so the rows are pending and nothing has been sent. The block closes
    // the journal before it is opened again by its path.
    Journal journal = Journal::Create(journal_, Plan().settings, TargetOf(At(url_)));
    ImportReceivers(journal, receivers_, {}, [](const BadRow&) {});
  }
  EXPECT_EXIT(SendWithNoRoomForThreads(journal_, url_), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Received(), 0u);
}
#endif

}  // namespace
}  // namespace tolumbra::campaign
