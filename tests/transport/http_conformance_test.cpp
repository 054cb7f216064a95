// The transport's own settings on the wire: a named proxy and its bypass list,
// server credentials, the request target as written, the status and its text,
// and a SOAP action that cannot travel as one header line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

using ::testing::Contains;
using ::testing::Not;
using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;

constexpr char kEnvelope[] = "<?xml version=\"1.0\"?><soap:Envelope/>";

// Runs the POST (or the GET) and gives back the body, or the message of the
// transport's error prefixed with "error: ".
std::string Exchange(THTTPReqResp& transport, bool get) {
  std::string response;
  try {
    if (get) {
      transport.Get(response);
    } else {
      transport.Execute(kEnvelope, response);
    }
  } catch (const ESOAPHTTPException& e) {
    return "error: " + e.Message();
  }
  return response;
}

// A named proxy carries every request, whatever the process environment says
// about loopback addresses; only the transport's own bypass list sends a host
// past it.
TEST(HttpConformance, NamedProxyCarriesRequestsUnlessItsBypassListNamesTheHost) {
  struct Case {
    const char* bypass;
    bool viaProxy;
  };
  const Case cases[] = {
      {"", true},
      {"other.test", true},
      {"127.0.0.1", false},
      {"other.test;127.0.0.1", false},
      {"other.test 127.0.0.1", false},
  };
  for (const bool get : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(get ? "GET" : "POST") + ", bypass '" + c.bypass + "'");
      FixtureServer proxy, target;
      proxy.Enqueue(Answer::Xml("<proxy/>"));
      target.Enqueue(Answer::Xml("<target/>"));
      THTTPReqResp transport;
      transport.SetURL(target.Url("/soap/v1.asmx?wsdl"));
      transport.SetSoapAction("urn:Send");
      transport.SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));
      transport.ProxyByPass = c.bypass;
      transport.ReceiveTimeout = std::chrono::milliseconds(10000);

      EXPECT_EQ(Exchange(transport, get), c.viaProxy ? "<proxy/>" : "<target/>");
      EXPECT_EQ(proxy.RequestCount(), c.viaProxy ? 1u : 0u);
      EXPECT_EQ(target.RequestCount(), c.viaProxy ? 0u : 1u);
      if (c.viaProxy && proxy.RequestCount() == 1) {
        const RecordedRequest r = proxy.Requests()[0];
        EXPECT_EQ(r.requestLine,
                  std::string(get ? "GET " : "POST ") + target.Url("/soap/v1.asmx?wsdl") + " HTTP/1.1");
        EXPECT_EQ(r.Header("User-Agent"), "Tolumbra SOAP 1.2");
        if (!get) {
          EXPECT_EQ(r.Header("SOAPAction"), "\"urn:Send\"");
          EXPECT_EQ(r.body, kEnvelope);
        }
      }
    }
  }
}

// UserName and Password go to the server's authentication: a server that asks
// for them gets them, and the answer to the repeated request is what counts.
TEST(HttpConformance, ServerCredentialsAnswerTheServersChallenge) {
  for (const bool get : {false, true}) {
    SCOPED_TRACE(get ? "GET" : "POST");
    FixtureServer server;
    server.SetHandler([](const RecordedRequest& r) {
      if (r.Header("Authorization") == "Basic b3BlcmF0b3I6c2VjcmV0") return Answer::Xml("<r/>");
      return Answer::Status(401, "Unauthorized", "<html/>", "text/html")
          .WithHeader("WWW-Authenticate: Basic realm=\"sms\"");
    });
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/v1.asmx"));
    transport.SetUserName("operator");
    transport.SetPassword("secret");
    transport.ReceiveTimeout = std::chrono::milliseconds(10000);
    EXPECT_EQ(Exchange(transport, get), "<r/>");
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Authorization"), "Basic b3BlcmF0b3I6c2VjcmV0");
    if (!get) {
      EXPECT_EQ(requests.back().body, kEnvelope);
    }
  }
}

// The request target is everything after host and port, sent as written:
// the client must not tidy the path of an endpoint the description names.
TEST(HttpConformance, RequestTargetIsSentAsWritten) {
  for (const char* target : {"/soap/./v1.asmx?op=Send", "/a/b/../v1.asmx", "//soap//v1.asmx?wsdl",
                             "/soap/v1.asmx?x=../y&z=%2F"}) {
    for (const bool get : {false, true}) {
      SCOPED_TRACE(std::string(get ? "GET " : "POST ") + target);
      FixtureServer server;
      server.Enqueue(Answer::Xml("<r/>"));
      THTTPReqResp transport;
      transport.SetURL(server.Url(target));
      EXPECT_EQ(transport.Parts().target, target);
      EXPECT_EQ(Exchange(transport, get), "<r/>");
      ASSERT_EQ(server.RequestCount(), 1u);
      EXPECT_EQ(server.Requests()[0].requestLine, std::string(get ? "GET " : "POST ") + target + " HTTP/1.1");
    }
  }
}

// The status text is read with room for 4095 characters; one that does not fit
// cannot be read, and the error status then fails with an empty status text.
TEST(HttpConformance, StatusTextBeyondItsRoomFailsEmpty) {
  struct Case {
    size_t length;
    bool kept;
  };
  for (const Case c : {Case{4095, true}, Case{4096, false}, Case{6000, false}}) {
    SCOPED_TRACE(c.length);
    FixtureServer server;
    const std::string reason(c.length, 'R');
    server.Enqueue(Answer::Status(404, reason));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/v1.asmx"));
    std::string response;
    try {
      transport.Execute(kEnvelope, response);
      ADD_FAILURE() << "the POST succeeded";
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message(), (c.kept ? reason : std::string()) + " (404) - '" + server.Url("/soap/v1.asmx") + "'");
      EXPECT_EQ(e.StatusCode(), 404);
    }
  }
}

// The status is judged when the head has arrived: an error status fails with
// its own message even when the body it announces never comes. The receive
// limit only bounds the test; reaching it would fail with another message.
TEST(HttpConformance, ErrorStatusFailsWithoutWaitingForItsBody) {
  struct Case {
    int status;
    const char* reason;
  };
  for (const Case c : {Case{404, "Not Found"}, Case{302, "Found"}, Case{401, "Unauthorized"}}) {
    for (const bool get : {false, true}) {
      SCOPED_TRACE(std::to_string(c.status) + (get ? " GET" : " POST"));
      FixtureServer server;
      server.Enqueue(Answer::Raw("HTTP/1.1 " + std::to_string(c.status) + " " + c.reason +
                                 "\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"));
      THTTPReqResp transport;
      transport.SetURL(server.Url("/soap/v1.asmx?wsdl"));
      transport.ReceiveTimeout = std::chrono::milliseconds(20000);
      EXPECT_EQ(Exchange(transport, get), "error: " + std::string(c.reason) + " (" + std::to_string(c.status) +
                                              ") - '" + server.Url("/soap/v1.asmx?wsdl") + "'");
      EXPECT_FALSE(transport.Connected());
    }
  }
}

// The SOAP action comes from the description, which is outside input: a line
// break in it would end the header and let the description write headers or
// a second request of its own. Such an action is refused before anything is
// sent, with the connection closed like after any failed exchange.
TEST(HttpConformance, SoapActionWithLineBreakOrControlIsRefusedBeforeSending) {
  FixtureServer server;
  server.SetHandler([](const RecordedRequest&) { return Answer::Xml("<r/>"); });
  THTTPReqResp transport;
  transport.SetURL(server.Url("/soap/v1.asmx"));
  transport.SetSoapAction("urn:Send");
  ASSERT_EQ(Exchange(transport, false), "<r/>");
  ASSERT_TRUE(transport.Connected());

  for (const std::string& action : {std::string("urn:a\r\nX-Injected: 1"), std::string("urn:a\nX: 1"),
                                   std::string("urn:a\rb"), std::string("urn:a\0b", 7)}) {
    SCOPED_TRACE(::testing::PrintToString(action));
    transport.SetSoapAction(action);
    EXPECT_EQ(Exchange(transport, false), "error: Invalid SOAPAction header value: it holds a control character");
    EXPECT_FALSE(transport.Connected());
    // With no SOAPAction header the action is never sent, so it does not matter.
    transport.Options += InvokeOption::soNoSOAPActionHeader;
    EXPECT_EQ(Exchange(transport, false), "<r/>");
    transport.Options -= InvokeOption::soNoSOAPActionHeader;
  }
  const auto requests = server.Requests();
  EXPECT_EQ(requests.size(), 5u) << "the refused actions sent nothing";
  for (const RecordedRequest& r : requests) EXPECT_THAT(r.headerLines, Not(Contains("X-Injected: 1")));

  // A tab and bytes above ASCII are header text like any other.
  transport.SetSoapAction("urn:a\tb\xD8\xA7");
  EXPECT_EQ(Exchange(transport, false), "<r/>");
  EXPECT_EQ(server.Requests().back().Header("SOAPAction"), "\"urn:a\tb\xD8\xA7\"");
}

}  // namespace
}  // namespace tolumbra
