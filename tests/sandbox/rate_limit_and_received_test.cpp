// The sandbox's messages-per-second limit, its list of received messages and
// its latency, the things campaign tests and benchmarks lean on.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sandbox/demo_account.h"
#include "sandbox/received_route.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "sandbox/service_description.h"
#include "sandbox/service_status.h"
#include "sandbox_http_client.h"

namespace tolumbra::sandbox {
namespace {

// Start of the test clock, in Unix seconds; an hour later is the 1700003600 seen in the expected
// list.
constexpr int64_t kStart = 1'700'000'000;

// Drives a SandboxState directly, with no server, on a clock that moves only when a test changes
// now_. A second or an hour therefore passes at once, and each test begins with a new state and
// full credit.
class RateLimit : public ::testing::Test {
 protected:
  void SetUp() override { state_.AddAccount({u"key", u"user", u"pass", 1'000'000}); }

  // Sends one message per receiver, with all arrays the same length. Receivers run from 09120 to
  // 09129 and then repeat, so twelve messages would reach ten numbers.
  ServiceStatus SendTo(size_t receivers) {
    ArrayOfString to, from(receivers, u"1000"), text(receivers, u"hi");
    for (size_t i = 0; i < receivers; ++i) to.push_back(u"0912" + std::u16string(1, u'0' + i % 10));
    return state_.SendArray(caller_, from, text, to, 0, ArrayOfInt(receivers, 1)).status;
  }
  int64_t Credit() { return state_.RemainCredit(caller_).result; }

  int64_t now_ = kStart;
  // The clock reads now_ through this, so now_ is declared first and already has its value if
  // state_ asks for the time while being built.
  SandboxState state_{[this] { return now_; }};
  const Caller caller_ = Caller::ByApiKey(u"key");
};

// With a limit of 5, 3 messages pass, 3 more would make 6 and are refused as a whole, and 2 then
// make exactly 5. The refused ones do not count towards the limit, or the 2 would fail too.
TEST_F(RateLimit, RefusesASendThatWouldPassTheLimitWithinOneSecondAndChargesNothing) {
  state_.SetRateLimit(5);
  EXPECT_EQ(SendTo(3), ServiceStatus::Ok);
  const int64_t credit = Credit();
  EXPECT_EQ(SendTo(3), ServiceStatus::TooManyMessages);
  EXPECT_EQ(Credit(), credit);
  EXPECT_EQ(SendTo(2), ServiceStatus::Ok);  // exactly up to the limit
  // One second on, the full 5 are free again and a sixth is refused.
  ++now_;
  EXPECT_EQ(SendTo(5), ServiceStatus::Ok);
  EXPECT_EQ(SendTo(1), ServiceStatus::TooManyMessages);
  EXPECT_EQ(StatusText(ServiceStatus::TooManyMessages), "Too many messages per second");
  EXPECT_EQ(StatusCode(ServiceStatus::TooManyMessages), 12);
}

TEST_F(RateLimit, NoLimitByDefaultAndTheListHoldsEveryAcceptedMessageOnce) {
  for (int i = 0; i < 20; ++i) ASSERT_EQ(SendTo(10), ServiceStatus::Ok);
  state_.SetRateLimit(1);
  EXPECT_EQ(SendTo(2), ServiceStatus::TooManyMessages);
  const std::string list = state_.ReceivedList();
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 200);
  EXPECT_TRUE(list.starts_with("100001 09120 unixdate=0 1000 hi\n100002 09121 unixdate=0 1000 hi\n"))
      << list.substr(0, 80);
}

TEST_F(RateLimit, TheListShowsUnixdateSenderAndTextWithControlCharactersEscaped) {
  // A raw line feed would split a message over two lines, and a space in the sender would look
  // like the gap between fields, so both are escaped. Spaces in the text, the last field, stay as
  // they are. The backslash becomes \x5C, so a text that holds one cannot be mistaken for an
  // escape.
  const ArrayOfString from{u"1000", u"a b\x1B"}, text{u"Dear Sara,\nhello \\ \x1B[2J", u"سلام"};
  ASSERT_EQ(state_.SendArray(caller_, from, text, {u"0912", u"0935"}, kStart + 3600, {1, 1}).status,
            ServiceStatus::Ok);
  EXPECT_EQ(state_.ReceivedList(),
            "100001 0912 unixdate=1700003600 1000 Dear Sara,\\x0Ahello \\x5C \\x1B[2J\n"
            "100002 0935 unixdate=1700003600 a\\x20b\\x1B سلام\n");
}

// A scheduled message waits queued until its time, then runs the usual
// timeline from that time; until then a cancel takes it back and refunds it.
TEST_F(RateLimit, AScheduledMessageStaysQueuedUntilItsTimeAndCancelsUntilThen) {
  const int64_t at = kStart + 3600;
  const int64_t before = Credit();
  auto sent = state_.SendArray(caller_, {u"1000", u"1000"}, {u"hi", u"hi"}, {u"0912", u"0935"}, at,
                               {1, 1});
  ASSERT_EQ(sent.status, ServiceStatus::Ok);
  const ArrayOfLong first{sent.result[0]}, second{sent.result[1]};
  auto status = [&](const ArrayOfLong& id) { return state_.GetStatus(caller_, id).result.at(0); };
  now_ = at - 1;
  EXPECT_EQ(status(first), 1);
  auto cancelled = state_.Cancel(caller_, first);
  EXPECT_EQ(cancelled.status, ServiceStatus::Ok);
  EXPECT_EQ(cancelled.result, (ArrayOfInt{4}));
  // Two messages of one part were charged and one refunded, which leaves one price taken.
  EXPECT_EQ(Credit(), before - SandboxState::kPricePerPart);
  // The sent time counts from the scheduled time, not from the call: one second short of it the
  // message is still 1, at it 2.
  now_ = at + SandboxState::kSentAfterSeconds - 1;
  EXPECT_EQ(status(second), 1);
  now_ = at + SandboxState::kSentAfterSeconds;
  EXPECT_EQ(status(second), 2);
  auto late = state_.Cancel(caller_, second);
  EXPECT_EQ(late.status, ServiceStatus::NotCancellable);
  EXPECT_EQ(late.result, (ArrayOfInt{2}));
  now_ = at + SandboxState::kDeliveredAfterSeconds;
  EXPECT_EQ(status(second), 3);
  EXPECT_EQ(status(first), 4);
}

TEST(ReceivedRoute, AnswersLoopbackPeersOnly) {
  struct Case {
    std::string_view address;
    bool loopback;
  };
  constexpr Case kCases[] = {
      {"127.0.0.1", true},        {"127.12.0.9", true}, {"::1", true},
      {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},  {"128.0.0.1", false},
      {"::ffff:10.0.0.1", false}, {"::2", false},       {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;

  SandboxState state;
  AddDemoAccount(state, SandboxState::SystemClock());
  state.SendSimple(Caller::ByApiKey(std::u16string(kDemoApiKey)), u"1000", u"hi",
                   {u"0912", u"0935"}, 0, 1);
  SandboxServer server(state, std::string(kDefaultServiceNamespace));
  // Port 0 lets the system pick a free port, which Start returns.
  const int port = server.Start("127.0.0.1", 0);
  SandboxClient client(port);
  auto res = client.Get(kReceivedPath);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "100001 0912 unixdate=0 1000 hi\n100002 0935 unixdate=0 1000 hi\n");
}


// Calls waiting out the latency hold no serving thread: with twice as many
// of them waiting as there are threads, a request without latency (the
// description) is still answered before any of them.
TEST(Latency, CallsWaitWithoutHoldingAServingThreadAndAreAnsweredInFull) {
  SandboxState state;
  AddDemoAccount(state, SandboxState::SystemClock());
  SandboxServer server(state, std::string(kDefaultServiceNamespace));
  server.SetLatency(std::chrono::milliseconds(1500));
  const int port = server.Start("127.0.0.1", 0);
  const std::string request =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
      "<RemainCreditByApiKey xmlns=\"http://api.tolumbra.com/webservices/\"><apikey>" +
      std::string(kDemoApiKey.begin(), kDemoApiKey.end()) +
      "</apikey><status>0</status><statusmessage/></RemainCreditByApiKey></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>";
  constexpr unsigned kCalls = 2 * SandboxServer::kServingThreads;
  std::atomic<unsigned> answered{0};
  // Sized in full before the threads start: each writes only its own element, so no lock is needed
  // and nothing moves.
  std::vector<std::optional<HttpAnswer>> answers(kCalls);
  std::vector<std::thread> calls;
  for (unsigned i = 0; i < kCalls; ++i)
    calls.emplace_back([&, i] {
      SandboxClient client(port);
      answers[i] = client.Post(kServicePath, request,
                               {"SOAPAction: \"http://api.tolumbra.com/webservices/"
                                "RemainCreditByApiKey\""});
      ++answered;
    });
  // Give the calls time to arrive; they wait for 1.5 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SandboxClient client(port);
  auto description = client.Get(std::string(kServicePath) + "?wsdl");
  // Must be read before the joins, after which the count would be kCalls whatever the order was.
  const unsigned answeredBefore = answered.load();
  // Joined before any ASSERT, because one that fails returns at once, and destroying a thread that
  // is still joinable ends the program.
  for (auto& t : calls) t.join();
  ASSERT_TRUE(description);
  EXPECT_EQ(description->status, 200);
  EXPECT_EQ(answeredBefore, 0u);
  for (const auto& a : answers) {
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_NE(a->body.find("RemainCreditByApiKeyResponse"), std::string::npos) << a->body;
  }
}

// Stopping answers the calls still waiting rather than leaving them hung.
TEST(Latency, AStopAnswersTheCallsStillWaiting) {
  SandboxState state;
  AddDemoAccount(state, SandboxState::SystemClock());
  SandboxServer server(state, std::string(kDefaultServiceNamespace));
  // Far longer than the 300 ms pause below, so the call is still waiting when Stop runs.
  server.SetLatency(std::chrono::milliseconds(20000));
  const int port = server.Start("127.0.0.1", 0);
  std::optional<HttpAnswer> answer;
  std::thread call([&] {
    SandboxClient client(port);
    answer = client.Post(kServicePath, "<not-soap/>", {"SOAPAction: \"x\""});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop();
  call.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
}

}  // namespace
}  // namespace tolumbra::sandbox
