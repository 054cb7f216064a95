// Servers that misbehave on purpose: each call ends in its error within the
// transport's time and size limits, and a POST is never sent twice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hardening/hardening_support.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"
#include "support/test_certificates.h"
#include "transport/transport_settings.h"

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
// A call that fails before its exchange (here the writer refuses a character
// XML cannot carry) reports nothing sent, even after a call that was sent.
TEST(HostileServer, ACallRefusedBeforeItsExchangeReportsNothingSent) {
  FixtureServer server;
  server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
  server.Enqueue(Answer::Xml(CreditAnswer()));
  auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), kShortLimitMs);

  ASSERT_EQ(CallCredit(*proxy).kind, "none");
  ASSERT_TRUE(proxy->HTTPWebNode().RequestSent());
  const Outcome refused = CallCredit(*proxy, u"key\x01");
  EXPECT_NE(refused.kind, "none");
  EXPECT_FALSE(proxy->HTTPWebNode().RequestSent());
  EXPECT_EQ(PostCount(server), 1u);
}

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
    proxy->HTTPWebNode().TotalTimeout = std::chrono::milliseconds(kShortLimitMs);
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
    TransportSettings small;
    small.limits.maxResponseSize = kSmallSizeLimit;
    proxy->ConfigureTransports(small);

    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(outcome.kind, "Exception");
    EXPECT_THAT(outcome.message, StartsWith("Unable to load WSDL File/Location: " + location + ".  Error [" + c.inner));
    EXPECT_EQ(server.RequestCount(), 1u);
  }
}

// Seven imports of itself by other query strings, in every document: eight
// locations in all, each fetched once by the call.
TEST(HostileServer, ImportFanOutCostsOneFetchPerLocation) {
  FixtureServer server;
  server.SetHandler([](const RecordedRequest&) {
    return Answer::Xml(Importing({"v1.asmx?1", "v1.asmx?2", "v1.asmx?3", "v1.asmx?4", "v1.asmx?5",
                                  "v1.asmx?6", "v1.asmx?7"}));
  });
  const std::string location = server.Url("/soap/v1.asmx?wsdl");
  auto proxy = DescriptionProxy(location, kShortLimitMs);

  const Outcome outcome = CallCredit(*proxy);
  EXPECT_EQ(outcome.kind, "ESOAPHTTPException");
  EXPECT_EQ(outcome.message,
            "Unable to retrieve the URL endpoint for Service/Port 'v1'/'v1Soap' from WSDL '" + location + "'");
  // The description, then its seven imports, shared by the namespace, action
  // and endpoint lookups.
  EXPECT_EQ(server.RequestCount(), 1u + 7);
  EXPECT_EQ(PostCount(server), 0u);
}

// Every document names two new ones: the tree is far larger than a lookup
// may fetch.
TEST(HostileServer, ALookupPastItsDocumentLimitFailsWithTheLoadError) {
  FixtureServer server;
  server.SetHandler([&](const RecordedRequest& r) {
    const std::string base = server.Url(r.Target());
    return Answer::Xml(Importing({base + "0", base + "1"}));
  });
  auto proxy = DescriptionProxy(server.Url("/d"), kShortLimitMs);

  const Outcome outcome = CallCredit(*proxy);
  EXPECT_EQ(outcome.kind, "Exception");
  EXPECT_THAT(outcome.message, StartsWith("Unable to load WSDL File/Location: " + server.Url("/d")));
  EXPECT_THAT(outcome.message, HasSubstr(".  Error [a lookup imports at most 64 documents]"));
  EXPECT_EQ(server.RequestCount(), 1u + 64);
  EXPECT_EQ(PostCount(server), 0u);
}

// A description that came over verified https names an http endpoint or
// import: the key would cross the network in clear. Nothing is posted.
TEST(HostileServer, AnHttpsDescriptionNamingHttpFailsBeforeAnythingIsSent) {
  const testing::TestCertificates certs;
  FixtureServer plain;
  plain.Enqueue(Answer::Xml(CreditAnswer()));
  plain.Enqueue(Answer::Xml(CreditAnswer()));
  const std::string endpoint = plain.Url("/soap/v1.asmx");
  struct Case {
    const char* name;
    std::string description;
    std::string kind;
    std::string message;  // filled with the description's location for "%s"
  };
  const Case cases[] = {
      {"http endpoint", ServiceDescription(endpoint), "ESOAPHTTPException",
       "Refused endpoint '" + endpoint + "': a description fetched over https may name only https endpoints"},
      {"http import", Importing({plain.Url("/types.wsdl")}), "Exception",
       "Unable to load WSDL File/Location: " + plain.Url("/types.wsdl") +
           ".  Error [a description fetched over https may import only over https]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer secure(certs.Valid());
    secure.Enqueue(Answer::Xml(c.description));
    auto proxy = DescriptionProxy(secure.Url("/soap/v1.asmx?wsdl"), kShortLimitMs);
    TransportSettings trust;
    trust.caFile = certs.CaFile();
    proxy->ConfigureTransports(trust);

    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(secure.RequestCount(), 1u);
    EXPECT_FALSE(proxy->HTTPWebNode().RequestSent());
  }
  EXPECT_EQ(plain.RequestCount(), 0u);
}

}  // namespace
}  // namespace tolumbra::hardening
