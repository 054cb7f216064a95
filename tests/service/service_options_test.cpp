// The factory's options form on the wire: the run's addresses, names and
// namespace reach the requests without the build's settings changing, and
// both transports of a proxy, the call's and the description loader's, take
// the same limits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "contract/settings.h"
#include "platform/exception.h"
#include "service/service_options.h"
#include "service/service_proxy.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

using ::testing::HasSubstr;
using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;

constexpr const char* kRunNamespace = "http://run.example/ws/";

int64_t Credit(v1Soap& soap) {
  int32_t status = 0;
  std::u16string text;
  return soap.RemainCreditByApiKey(u"k", status, text);
}

// What a call of each mode sends, for options naming the run's own service.
struct ModeCase {
  const char* name;
  bool direct;
  std::string requestLinePrefix;  // of the POST
};

TEST(ServiceOptionsTest, RunsOwnAddressAndNamespaceReachTheRequestsAndTheSettingsStay) {
  const std::string buildUrl = Settings::Instance().ServiceUrl();
  const std::string buildNamespace = Settings::Instance().ServiceNamespace();
  const ModeCase cases[] = {
      {"description mode, the service URL's description", false, "POST /from-description "},
      {"direct mode, the endpoint", true, "POST /direct "},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    ServiceOptions options;
    options.serviceUrl = server.BaseUrl() + "/";
    options.serviceNamespace = kRunNamespace;
    if (c.direct) {
      options.endpoint = server.Url("/direct");
    } else {
      // The description gives no body namespace: the run's namespace stands in.
      server.Enqueue(Answer::Xml(testing::ServiceDescription(server.Url("/from-description"), "urn:d/")));
    }
    server.Enqueue(Answer::Xml(testing::ResponseEnvelope("RemainCreditByApiKey", "7", 0, "OK")));
    EXPECT_EQ(Credit(*CreateServiceProxy(options)), 7);

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.direct ? 1u : 2u);
    if (!c.direct) {
      EXPECT_EQ(requests[0].requestLine, "GET /soap/v1.asmx?wsdl HTTP/1.1");
    }
    const RecordedRequest& post = requests.back();
    EXPECT_THAT(post.requestLine, ::testing::StartsWith(c.requestLinePrefix));
    EXPECT_THAT(post.body, HasSubstr("<RemainCreditByApiKey xmlns=\"" + std::string(kRunNamespace) + "\">"));
    if (c.direct) {
      EXPECT_EQ(post.Header("SOAPAction"), "\"" + std::string(kRunNamespace) + "RemainCreditByApiKey\"");
    }
  }
  EXPECT_EQ(Settings::Instance().ServiceUrl(), buildUrl);
  EXPECT_EQ(Settings::Instance().ServiceNamespace(), buildNamespace);
}

TEST(ServiceOptionsTest, ServiceAndPortNamesChooseTheDescriptionsPort) {
  FixtureServer server;
  ServiceOptions options;
  options.wsdlLocation = server.Url("/d.wsdl");
  options.service = "other";
  server.Enqueue(Answer::Xml(testing::ServiceDescription(server.Url("/e"))));
  try {
    Credit(*CreateServiceProxy(options));
    FAIL() << "no error";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_STREQ(e.what(), ("Unable to retrieve the URL endpoint for Service/Port 'other'/'v1Soap' from WSDL '" +
                            server.Url("/d.wsdl") + "'")
                               .c_str());
    EXPECT_FALSE(e.RequestSent());
  }
  EXPECT_EQ(server.RequestCount(), 1u);  // the description only
}

// A limit set once holds for the description's fetch and for the call.
TEST(ServiceOptionsTest, BothTransportsTakeTheSizeAndTimeLimits) {
  const std::string bigDescription(4096, ' ');
  {
    FixtureServer server;
    ServiceOptions options;
    options.wsdlLocation = server.Url("/d.wsdl");
    options.limits.maxResponseSize = 1024;
    server.Enqueue(Answer::Xml(testing::ServiceDescription(server.Url("/e")) + bigDescription));
    try {
      Credit(*CreateServiceProxy(options));
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("Unable to load WSDL File/Location: " + server.Url("/d.wsdl")));
      EXPECT_TRUE(e.InDescription());
    }
  }
  {
    FixtureServer server;
    ServiceOptions options;
    options.endpoint = server.Url("/e");
    options.limits.maxResponseSize = 1024;
    server.Enqueue(Answer::Xml(testing::ResponseEnvelope("RemainCreditByApiKey", "7", 0, std::string(4096, 'x'))));
    EXPECT_THROW(Credit(*CreateServiceProxy(options)), ESOAPHTTPException);
  }
  {
    FixtureServer server;
    server.SetHandler([](const RecordedRequest&) { return Answer::Never(); });
    ServiceOptions options;
    options.wsdlLocation = server.Url("/d.wsdl");
    options.limits.SetAllTimeouts(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Credit(*CreateServiceProxy(options)), Exception);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

// Whether the service may have acted is read from the error alone.
TEST(ServiceOptionsTest, TheErrorTellsWhetherTheRequestLeftAndWhereNoConnectionWasMade) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/x";
  struct Case {
    const char* name;
    bool description;  // the refused address is the description's
    std::vector<Answer> answers;
    bool requestSent;
    bool noConnection;
  };
  FixtureServer server;
  const std::vector<Case> cases = {
      {"the endpoint refuses the connection", false, {}, false, true},
      {"the description refuses the connection", true, {}, false, true},
      {"the connection drops after the request", false, {Answer::DropConnection()}, true, false},
      {"a fault answers", false,
       {Answer::Xml(testing::FaultEnvelope("soap:Server", "busy"), 500, "Internal Server Error")}, true, false},
      {"an unreadable answer", false, {Answer::Xml("<nope")}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Answer& a : c.answers) server.Enqueue(a);
    ServiceOptions options;
    const bool useServer = !c.answers.empty();
    if (c.description)
      options.wsdlLocation = refused;
    else
      options.endpoint = useServer ? server.Url("/e") : refused;
    try {
      Credit(*CreateServiceProxy(options));
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.RequestSent(), c.requestSent) << e.what();
      EXPECT_EQ(e.NoConnectionTo(), c.noConnection ? refused : std::string()) << e.what();
      EXPECT_EQ(e.InDescription(), c.description) << e.what();
    }
  }
}

TEST(ServiceOptionsTest, HooksSeeEachRequestAndAnswer) {
  FixtureServer server;
  ServiceOptions options;
  options.endpoint = server.Url("/e");
  std::vector<std::string> seen;
  options.onRequest = [&seen](std::string_view op, std::u16string& request) {
    seen.push_back("request " + std::string(op));
    request.clear();  // a copy: what is sent stays
  };
  options.onResponse = [&seen](std::string_view op, std::string&) { seen.push_back("response " + std::string(op)); };
  server.Enqueue(Answer::Xml(testing::ResponseEnvelope("RemainCreditByApiKey", "7", 0, "OK")));
  EXPECT_EQ(Credit(*CreateServiceProxy(options)), 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"request RemainCreditByApiKey", "response RemainCreditByApiKey"}));
  EXPECT_THAT(server.Requests().at(0).body, HasSubstr("<apikey>k</apikey>"));
}

}  // namespace
}  // namespace tolumbra
