// Failures of the HTTP client: each names the client's text, the endpoint and
// the SOAP action as the header carries it, with status code 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::Answer;
using testing::Drop;
using testing::FixtureServer;

ESOAPHTTPException PostFailureOf(THTTPReqResp& transport, std::string_view body) {
  std::string response;
  try {
    transport.Execute(body, response);
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(response, "");
    return e;
  }
  ADD_FAILURE() << "the POST succeeded";
  return ESOAPHTTPException("");
}

ESOAPHTTPException PostFailure(THTTPReqResp& transport) { return PostFailureOf(transport, "<x/>"); }

// The client's text: something before the URL part, no line end.
void ExpectClientMessage(const ESOAPHTTPException& e, const std::string& suffix) {
  EXPECT_THAT(e.Message(), EndsWith(suffix));
  EXPECT_GT(e.Message().size(), suffix.size()) << e.Message();
  EXPECT_THAT(e.Message(), ::testing::Not(HasSubstr("\n")));
  EXPECT_EQ(e.StatusCode(), 0);
}

TEST(TransportFailure, UnresolvableHostNamesTheEndpointAndAction) {
  THTTPReqResp transport;
  const std::string url = "http://" + testing::UnresolvableHostName() + "/soap/v1.asmx";
  transport.SetURL(url);
  transport.SetSoapAction("http://api.tolumbra.com/webservices/Send");
  const auto e = PostFailure(transport);
  ExpectClientMessage(e, " - URL:" + url + " - SOAPAction:http://api.tolumbra.com/webservices/Send");
  EXPECT_FALSE(transport.Connected());
}

TEST(TransportFailure, RefusedConnectionShowsTheEmptyActionAsTwoQuotes) {
  struct Case {
    bool noValue;
    const char* action;
  };
  for (const Case c : {Case{false, "\"\""}, Case{true, ""}}) {
    THTTPReqResp transport;
    const std::string url = "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/s";
    transport.SetURL(url);
    if (c.noValue) transport.Options += InvokeOption::soNoValueForEmptySOAPAction;
    ExpectClientMessage(PostFailure(transport), " - URL:" + url + " - SOAPAction:" + c.action);
  }
}

TEST(TransportFailure, GetErrorsNameTwoQuotesForTheAction) {
  THTTPReqResp transport;
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/x?wsdl";
  transport.SetURL(url);
  std::string body;
  try {
    transport.Get(body);
    FAIL() << "the GET succeeded";
  } catch (const ESOAPHTTPException& e) {
    ExpectClientMessage(e, " - URL:" + url + " - SOAPAction:\"\"");
  }
}

TEST(TransportFailure, ConnectionLostOrGarbledAnswerFailsAndCloses) {
  const Answer answers[] = {
      Answer::DropConnection(Drop::kBeforeAnswer),
      Answer::Xml("<r/>").Dropping(Drop::kMidHeader),
      Answer::Xml(std::string(1000, 'r')).Dropping(Drop::kMidBody),
      Answer::Raw("SMTP ready\r\n\r\n").CloseAfter(),
  };
  for (const Answer& a : answers) {
    FixtureServer server;
    server.Enqueue(a);
    THTTPReqResp transport;
    transport.SetURL(server.Url("/s"));
    SCOPED_TRACE(a.Serialize());
    ExpectClientMessage(PostFailure(transport), " - URL:" + server.Url("/s") + " - SOAPAction:\"\"");
    EXPECT_FALSE(transport.Connected());
  }
}

TEST(TransportFailure, StalledServerMeetsTheReceiveLimit) {
  FixtureServer server;
  server.Enqueue(Answer::Never());
  THTTPReqResp transport;
  transport.SetURL(server.Url("/s"));
  transport.ReceiveTimeout = std::chrono::milliseconds(1000);
  ExpectClientMessage(PostFailure(transport), " - URL:" + server.Url("/s") + " - SOAPAction:\"\"");
}

// The server reads the POST on the kept connection and drops it unanswered.
// The client must fail rather than post again on a new connection (where an
// answer waits): the service may have acted. Bodies sent whole and in pieces.
TEST(TransportFailure, APostOnADroppedKeptConnectionIsNotSentAgain) {
  for (const size_t size : {size_t{4}, size_t{40000}}) {
    SCOPED_TRACE(size);
    FixtureServer server;
    server.Enqueue(Answer::Xml("<r/>"));
    server.Enqueue(Answer::DropConnection(Drop::kBeforeAnswer));
    server.Enqueue(Answer::Xml("<r/>"));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/s"));
    const std::string body(size, 'b');
    std::string response;
    transport.Execute(body, response);
    ASSERT_TRUE(transport.Connected());

    ExpectClientMessage(PostFailureOf(transport, body), " - URL:" + server.Url("/s") + " - SOAPAction:\"\"");
    EXPECT_TRUE(transport.RequestSent());
    // The client may open the new connection; it makes no request on it.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_FALSE(server.WaitForRequests(3, std::chrono::milliseconds(200)));
  }
}

// A caller tells "not sent" (safe to try again) from "may have been acted
// on" by RequestSent, for the POST and the GET alike. One transport runs
// every case, so each exchange must set it afresh.
TEST(TransportFailure, RequestSentTellsWhetherAnyByteLeft) {
  FixtureServer server;
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/s";
  const std::string unresolvable = "http://" + testing::UnresolvableHostName() + "/s";
  struct Case {
    const char* name;
    std::string url;
    std::optional<Answer> answer;
    bool sent;
  };
  const Case cases[] = {
      {"answered", server.Url("/s"), Answer::Xml("<r/>"), true},
      {"connection refused", refused, std::nullopt, false},
      {"dropped after reading the request", server.Url("/s"), Answer::DropConnection(Drop::kBeforeAnswer), true},
      {"host not resolved", unresolvable, std::nullopt, false},
      {"error status", server.Url("/s"), Answer::Status(404, "Not Found"), true},
  };
  THTTPReqResp transport;
  transport.ConnectTimeout = std::chrono::milliseconds(2000);
  for (const bool post : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (post ? " POST" : " GET"));
      if (c.answer) server.Enqueue(*c.answer);
      transport.SetURL(c.url);
      std::string response;
      try {
        if (post) transport.Execute("<x/>", response);
        else transport.Get(response);
      } catch (const ESOAPHTTPException&) {
      }
      EXPECT_EQ(transport.RequestSent(), c.sent);
    }
  }
}

}  // namespace
}  // namespace tolumbra

namespace tolumbra {
namespace {

// libcurl takes header lines of up to 100 KiB and reports a longer one as
// running out of memory; the operator is told what is really wrong.
TEST(TransportFailure, AHeaderLineTooLongForTheClientIsReportedAsHeadersTooLarge) {
  FixtureServer server;
  server.Enqueue(Answer::Xml("<x/>").WithHeader("X-Padding: " + std::string(200 * 1024, 'a')));
  THTTPReqResp transport;
  transport.SetURL(server.Url("/soap/v1.asmx"));
  const auto e = PostFailure(transport);
  EXPECT_THAT(e.Message(), ::testing::StartsWith("The answer's headers are too large: a header line is longer "
                                                 "than 102400 bytes - URL:" + server.Url("/soap/v1.asmx")));
  EXPECT_THAT(e.Message(), ::testing::Not(HasSubstr("memory")));
  EXPECT_EQ(e.NoConnectionTo(), "");
  EXPECT_TRUE(transport.RequestSent());

  // Headers within the line limit are read as before.
  server.Enqueue(Answer::Xml("<x/>").WithHeader("X-Padding: " + std::string(90 * 1024, 'a')));
  std::string response;
  transport.Execute("<x/>", response);
  EXPECT_EQ(response, "<x/>");
}

TEST(TransportFailure, OnlyAFailedConnectionCountsAsNoConnection) {
  THTTPReqResp transport;
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/x",
                                 "http://" + testing::UnresolvableHostName() + "/x"}) {
    SCOPED_TRACE(url);
    transport.SetURL(url);
    EXPECT_EQ(PostFailure(transport).NoConnectionTo(), url);
    EXPECT_FALSE(transport.RequestSent());
  }
  FixtureServer server;
  server.Enqueue(Answer::DropConnection());
  transport.SetURL(server.Url("/x"));
  EXPECT_EQ(PostFailure(transport).NoConnectionTo(), "");
}

}  // namespace
}  // namespace tolumbra
