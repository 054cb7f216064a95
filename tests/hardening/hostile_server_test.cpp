// Servers that misbehave on purpose: each call ends in its error within the
// transport's time and size limits, and a POST is never sent twice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hardening/hardening_support.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"
#include "wsdl/wsdl_items.h"

namespace tolumbra::hardening {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Answer;
using testing::Drop;
using testing::FixtureServer;
using testing::RecordedRequest;
using testing::ResponseEnvelope;
using testing::ServiceDescription;

constexpr int kShortLimitMs = 1000;
constexpr size_t kSmallSizeLimit = 64 << 10;

std::string CreditAnswer() { return ResponseEnvelope("RemainCreditByApiKey", "1500", 0, "OK"); }

size_t PostCount(const FixtureServer& server) {
  size_t n = 0;
  for (const RecordedRequest& r : server.Requests()) n += r.Method() == "POST" ? 1 : 0;
  return n;
}

// The second call's kept connection is dropped after the server read its
// POST: the client must not post it again on a new connection, where the
// third answer waits.
TEST(HostileServer, ADroppedKeptConnectionLeavesExactlyOnePost) {
  FixtureServer server;
  server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
  server.Enqueue(Answer::Xml(CreditAnswer()));
  server.Enqueue(Answer::DropConnection(Drop::kBeforeAnswer));
  server.Enqueue(Answer::Xml(CreditAnswer()));
  auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), kShortLimitMs);

  ASSERT_EQ(CallCredit(*proxy).kind, "none");
  const Outcome second = CallCredit(*proxy);
  EXPECT_EQ(second.kind, "ESOAPHTTPException") << second.message;
  EXPECT_THAT(second.message, StartsWith("Server returned nothing (no headers, no data) - URL:"));
  EXPECT_TRUE(proxy->HTTPWebNode().RequestSent()) << "the POST had left: it may have been acted on";
  EXPECT_FALSE(proxy->HTTPWebNode().Connected());
  EXPECT_EQ(PostCount(server), 2u);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].connectionIndex, requests[2].connectionIndex) << "the second POST went on the kept connection";

  // The proxy stays usable: the next call opens a new connection.
  EXPECT_EQ(CallCredit(*proxy).kind, "none");
  EXPECT_EQ(PostCount(server), 3u);
}

TEST(HostileServer, EachCallAnswerEndsInItsErrorWithinTheLimits) {
  struct Case {
    const char* name;
    Answer answer;
    std::string message;  // the start of the error's message
  };
  Case cases[] = {
      // Never a stall: a byte every 100 ms, for minutes.
      {"trickles its answer", Answer::Xml(CreditAnswer()).Trickled(std::chrono::milliseconds(100)),
       "Operation timed out after"},
      {"announces 2 GiB",
       Answer::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2147483648\r\n\r\n<a>"),
       "The answer exceeds the size limit of 65536 bytes - URL:"},
      {"sends more than the limit without announcing it",
       Answer::Xml(CreditAnswer() + std::string(4 * kSmallSizeLimit, ' ')).Chunked(4096),
       "The answer exceeds the size limit of 65536 bytes - URL:"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
    server.Enqueue(std::move(c.answer));
    auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), kShortLimitMs);
    proxy->HTTPWebNode().TotalTimeout = kShortLimitMs;
    proxy->HTTPWebNode().MaxResponseSize = kSmallSizeLimit;

    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(outcome.kind, "ESOAPHTTPException");
    EXPECT_THAT(outcome.message, StartsWith(c.message));
    EXPECT_EQ(PostCount(server), 1u);
    EXPECT_FALSE(proxy->HTTPWebNode().Connected());
  }
}

TEST(HostileServer, EachDescriptionAnswerEndsInTheLoadErrorBeforeAnyPost) {
  struct Case {
    const char* name;
    Answer answer;
    std::string inner;  // the start of the load error's inner message
  };
  Case cases[] = {
      {"trickles the description",
       Answer::Xml(ServiceDescription("http://127.0.0.1:1/s")).Trickled(std::chrono::milliseconds(100)),
       "Operation timed out after"},
      {"announces 2 GiB",
       Answer::Raw("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2147483648\r\n\r\n<a>"),
       "The answer exceeds the size limit of 65536 bytes - URL:"},
      {"sends more than the limit without announcing it",
       Answer::Xml(ServiceDescription("http://127.0.0.1:1/s") + std::string(4 * kSmallSizeLimit, ' '))
           .Chunked(4096),
       "The answer exceeds the size limit of 65536 bytes - URL:"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Enqueue(std::move(c.answer));
    const std::string location = server.Url("/soap/v1.asmx?wsdl");
    auto proxy = DescriptionProxy(location, kShortLimitMs);
    proxy->WSDLItems()->Loader().Transport().MaxResponseSize = kSmallSizeLimit;

    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(outcome.kind, "Exception");
    EXPECT_THAT(outcome.message, StartsWith("Unable to load WSDL File/Location: " + location + ".  Error [" + c.inner));
    EXPECT_EQ(server.RequestCount(), 1u);
  }
}

}  // namespace
}  // namespace tolumbra::hardening
