// Faults injected on the wire of a whole call in description mode: the
// description GET and the call's POST each meet broken answers. Every call
// must end in the transport's error form, leave its connection closed and
// leave no descriptor open.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contract/contract.h"
#include "hardening/hardening_support.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::Drop;
using testing::FixtureServer;
using testing::RecordedRequest;
using testing::ResponseEnvelope;
using testing::ServiceDescription;

// Given to every proxy here; the answer that never comes can end only through a time limit, so
// this also bounds how long the tests take.
constexpr int kShortLimitMs = 1000;
// The action the POST is sent with, expected at the end of the transport's error message.
const std::string kAction = std::string(testing::kServiceNamespace) + "RemainCreditByApiKey";

// A valid answer, so in the cases built on it the injected break is the only thing wrong.
std::string CreditAnswer() { return ResponseEnvelope("RemainCreditByApiKey", "1500", 0, "OK"); }

struct BrokenAnswer {
  const char* name;
  Answer answer;
};

// Broken in every way an answer can break before it is whole.
std::vector<BrokenAnswer> BrokenAnswers() {
  // Built anew on each call because the tests move the answers out. The binary noise passes its
  // length, 9, since it contains a zero byte at which a plain C string would end after three.
  return {
      {"closed before answering", Answer::DropConnection(Drop::kBeforeAnswer)},
      {"closed in the header", Answer::Xml(CreditAnswer()).Dropping(Drop::kMidHeader)},
      {"closed in the body", Answer::Xml(CreditAnswer()).Dropping(Drop::kMidBody)},
      {"never answered", Answer::Never()},
      {"status line of another protocol", Answer::Raw("SSH-2.0-OpenSSH_9.2\r\n\r\n").CloseAfter()},
      {"status line without a code", Answer::Raw("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n")},
      {"status code of letters", Answer::Raw("HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n")},
      {"binary noise", Answer::Raw(std::string("\x16\x03\x01\x00\xff\r\n\r\n", 9)).CloseAfter()},
      {"header line of 1 MiB",
       Answer::Xml(CreditAnswer()).WithHeader("X-Filler: " + std::string(size_t{1} << 20, 'f'))},
  };
}

class TransportFaults : public ::testing::Test {
 protected:
  // Counted before a test creates its server or proxy, so whatever they open must be gone again to
  // get back to this number.
  void SetUp() override { baseline_ = OpenDescriptorCount(); }
  // Called once the server and the proxy are gone.
  void ExpectNothingLeftOpen() const {
    EXPECT_TRUE(DescriptorsBackTo(baseline_)) << baseline_ << " open before, now:\n" << OpenDescriptors();
  }
  size_t baseline_ = 0;
};

// The description is served whole, so the fault meets the POST. Every break must end in the same
// error form, whichever part of the answer it hits.
TEST_F(TransportFaults, BrokenCallAnswerEndsInTheTransportErrorAndClosesTheConnection) {
  for (BrokenAnswer& c : BrokenAnswers()) {
    SCOPED_TRACE(c.name);
    {
      // The inner block destroys the proxy and then the server before descriptors are counted;
      // without it their own sockets would look like leaks.
      FixtureServer server;
      const std::string endpoint = server.Url("/soap/v1.asmx");
      server.Enqueue(Answer::Xml(ServiceDescription(endpoint)));
      server.Enqueue(std::move(c.answer));
      auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), kShortLimitMs);

      const Outcome outcome = CallCredit(*proxy);
      EXPECT_EQ(outcome.kind, "ESOAPHTTPException") << outcome.message;
      // Names the endpoint and not the description's location, which proves that the error comes
      // from the POST.
      const std::string tail = " - URL:" + endpoint + " - SOAPAction:" + kAction;
      // Strictly greater, so some reason must stand before the tail; it also keeps the subtraction
      // below from wrapping around.
      ASSERT_GT(outcome.message.size(), tail.size()) << outcome.message;
      EXPECT_EQ(outcome.message.substr(outcome.message.size() - tail.size()), tail);
      EXPECT_EQ(outcome.statusCode, 0);
      EXPECT_FALSE(proxy->HTTPWebNode().Connected());
      // One GET and one POST: a broken answer must not make the client send the call again.
      EXPECT_EQ(server.RequestCount(), 2u);
    }
    ExpectNothingLeftOpen();
  }
}

TEST_F(TransportFaults, BrokenDescriptionAnswerEndsInTheLoadErrorBeforeAnyPost) {
  for (BrokenAnswer& c : BrokenAnswers()) {
    SCOPED_TRACE(c.name);
    {
      FixtureServer server;
      server.Enqueue(std::move(c.answer));
      const std::string location = server.Url("/soap/v1.asmx?wsdl");
      auto proxy = DescriptionProxy(location, kShortLimitMs);

      const Outcome outcome = CallCredit(*proxy);
      EXPECT_EQ(outcome.kind, "Exception") << outcome.message;
      const std::string head = "Unable to load WSDL File/Location: " + location + ".  Error [";
      // The description fetch has an empty action, shown as two quotes. The last bracket closes
      // the one opened in `head`.
      const std::string tail = " - URL:" + location + " - SOAPAction:\"\"]";
      EXPECT_EQ(outcome.message.substr(0, head.size()), head) << outcome.message;
      ASSERT_GT(outcome.message.size(), head.size() + tail.size()) << outcome.message;
      EXPECT_EQ(outcome.message.substr(outcome.message.size() - tail.size()), tail);
      EXPECT_EQ(server.RequestCount(), 1u);  // nothing posted
    }
    ExpectNothingLeftOpen();
  }
}

// Every request is redirected to the location it came from, so only a limit on the client's side
// can end the loop.
TEST_F(TransportFaults, RedirectLoopOnTheDescriptionIsCutShort) {
  {
    FixtureServer server;
    const std::string location = server.Url("/soap/v1.asmx?wsdl");
    server.SetHandler([&](const RecordedRequest&) {
      return Answer::Status(302, "Found").WithHeader("Location: " + location);
    });
    auto proxy = DescriptionProxy(location, kShortLimitMs);

    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(outcome.kind, "Exception");
    EXPECT_EQ(outcome.message.rfind("Unable to load WSDL File/Location: " + location + ".  Error [", 0), 0u)
        << outcome.message;
    // An upper bound and not an exact count, so the test does not depend on the precise redirect
    // limit.
    EXPECT_LE(server.RequestCount(), 10u);
    for (const RecordedRequest& r : server.Requests()) EXPECT_EQ(r.Method(), "GET");
  }
  ExpectNothingLeftOpen();
}

// Imports that lead nowhere new are no load error: the lookup runs out of documents and reports
// the missing endpoint.
TEST_F(TransportFaults, ImportCyclesTerminateWithTheEndpointError) {
  struct Case {
    const char* name;
    // The description at `target` on a server reached at `base`.
    std::function<std::string(const std::string& base, const std::string& target)> serve;
    // A ceiling on all GETs of the call, the first description included.
    size_t maxFetches;
  };
  const Case cases[] = {
      {"imports itself", [](const std::string& base, const std::string&) {
         // Six spellings of the document's own address. For example, `./../soap/./v1.asmx?wsdl`
         // climbs from /soap/ to the root and back to /soap/v1.asmx?wsdl. All must be recognised
         // as already loaded, hence a single fetch.
         return Importing({base + "/soap/v1.asmx?wsdl", "", "#self", "/soap/v1.asmx?wsdl",
                           "v1.asmx?wsdl", "./../soap/./v1.asmx?wsdl"});
       }, 1},
      {"two import each other", [](const std::string& base, const std::string& target) {
         return Importing({base + (target == "/b.wsdl" ? "/soap/v1.asmx?wsdl" : "/b.wsdl")});
       }, 30},
      // Every document names a new one: only the depth bound ends the chain.
      {"endless chain", [](const std::string& base, const std::string& target) {
         // Each target gains one letter: `?wsdl` imports `?wsdlx`, which imports `?wsdlxx`. No
         // address repeats, so remembering visited ones cannot stop it.
         return Importing({base + target + "x"});
       }, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      FixtureServer server;
      server.SetHandler([&](const RecordedRequest& r) {
        return Answer::Xml(c.serve(server.BaseUrl(), r.Target()));
      });
      const std::string location = server.Url("/soap/v1.asmx?wsdl");
      auto proxy = DescriptionProxy(location, kShortLimitMs);

      const Outcome outcome = CallCredit(*proxy);
      EXPECT_EQ(outcome.kind, "ESOAPHTTPException");
      EXPECT_EQ(outcome.message, "Unable to retrieve the URL endpoint for Service/Port 'v1'/'v1Soap' from WSDL '" +
                                     location + "'");
      EXPECT_LE(server.RequestCount(), c.maxFetches);
      // With no endpoint found there is nowhere to post, so only GETs may have arrived.
      for (const RecordedRequest& r : server.Requests()) EXPECT_EQ(r.Method(), "GET");
    }
    ExpectNothingLeftOpen();
  }
}

}  // namespace
}  // namespace tolumbra::hardening
