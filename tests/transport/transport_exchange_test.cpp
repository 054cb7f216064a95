// The POST and the GET of THTTPReqResp on the wire, against the loopback fixture.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/exception.h"
#include "platform/http_error.h"
#include "support/fixture_server.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;

constexpr char kEnvelope[] = "<?xml version=\"1.0\"?><soap:Envelope/>";

class TransportExchange : public ::testing::Test {
 protected:
  void SetUp() override { transport_.SetURL(server_.Url("/soap/v1.asmx")); }

  std::string Post(std::string_view body = kEnvelope) {
    std::string response;
    transport_.Execute(body, response);
    return response;
  }

  // The error of a POST that must fail.
  ESOAPHTTPException PostFailure() {
    try {
      Post();
    } catch (const ESOAPHTTPException& e) {
      return e;
    }
    ADD_FAILURE() << "the POST succeeded";
    return ESOAPHTTPException("");
  }

  std::vector<std::string> ClientLines() const {
    return {"Host: 127.0.0.1:" + std::to_string(server_.Port()), "User-Agent: Tolumbra SOAP 1.2"};
  }

  RecordedRequest OnlyRequest() const {
    const auto requests = server_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest{} : requests.back();
  }

  FixtureServer server_;
  THTTPReqResp transport_;
};

TEST_F(TransportExchange, PostSendsExactlyTheSystemsHeaderBlock) {
  struct Case {
    bool utf8;
    const char* contentType;
  };
  for (const Case c : {Case{true, "Content-Type: text/xml; charset=\"utf-8\""},
                       Case{false, "Content-Type: text/xml"}}) {
    FixtureServer server;
    server.Enqueue(Answer::Xml("<r/>"));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap/v1.asmx"));
    transport.UseUTF8InHeader = c.utf8;
    transport.SetSoapAction("http://api.tolumbra.com/webservices/RemainCreditByApiKey");
    std::string response;
    transport.Execute(kEnvelope, response);

    ASSERT_EQ(server.RequestCount(), 1u);
    const RecordedRequest r = server.Requests()[0];
    EXPECT_EQ(r.requestLine, "POST /soap/v1.asmx HTTP/1.1");
    EXPECT_THAT(r.headerLines,
                ElementsAre("Host: 127.0.0.1:" + std::to_string(server.Port()),
                            "User-Agent: Tolumbra SOAP 1.2",
                            "SOAPAction: \"http://api.tolumbra.com/webservices/RemainCreditByApiKey\"",
                            c.contentType, "Content-Length: " + std::to_string(sizeof kEnvelope - 1)));
    EXPECT_EQ(r.body, kEnvelope);
    EXPECT_EQ(response, "<r/>");
  }
}

TEST_F(TransportExchange, SoapActionLineTakesItsThreeFormsOrNone) {
  struct Case {
    const char* action;
    std::vector<InvokeOption> options;
    const char* line;  // nullptr: no SOAPAction line
  };
  const Case cases[] = {
      {"urn:Send", {}, "SOAPAction: \"urn:Send\""},
      {"", {}, "SOAPAction: \"\""},
      {"", {InvokeOption::soNoValueForEmptySOAPAction}, "SOAPAction:"},
      {"urn:Send", {InvokeOption::soNoValueForEmptySOAPAction}, "SOAPAction: \"urn:Send\""},
      {"urn:Send", {InvokeOption::soNoSOAPActionHeader}, nullptr},
  };
  for (const Case& c : cases) {
    server_.Enqueue(Answer::Xml("<r/>"));
    transport_.SetSoapAction(c.action);
    transport_.Options = InvokeOptions{};
    for (InvokeOption o : c.options) transport_.Options += o;
    Post();
    const RecordedRequest r = server_.Requests().back();
    std::vector<std::string> expected = ClientLines();
    if (c.line != nullptr) expected.push_back(c.line);
    expected.push_back("Content-Type: text/xml");
    expected.push_back("Content-Length: " + std::to_string(sizeof kEnvelope - 1));
    EXPECT_EQ(r.headerLines, expected) << "action '" << c.action << "'";
  }
}

TEST_F(TransportExchange, GetSendsAcceptAllAndNoSoapHeadersThenCloses) {
  server_.Enqueue(Answer::Status(200, "OK", "<definitions/>", "text/html"));
  transport_.SetURL(server_.Url("/soap/v1.asmx?wsdl"));
  transport_.SetSoapAction("urn:ignored");
  std::string body;
  transport_.Get(body);

  const RecordedRequest r = OnlyRequest();
  EXPECT_EQ(r.requestLine, "GET /soap/v1.asmx?wsdl HTTP/1.1");
  std::vector<std::string> expected = ClientLines();
  expected.push_back("Accept: */*");
  EXPECT_EQ(r.headerLines, expected);
  EXPECT_EQ(body, "<definitions/>") << "a GET does not judge the content type";
  EXPECT_FALSE(transport_.Connected());
}

TEST_F(TransportExchange, GetWithoutUrlFails) {
  THTTPReqResp transport;
  std::string body;
  try {
    transport.Get(body);
    FAIL() << "the GET succeeded";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_STREQ(e.what(), "No URL was specified for 'GET'");
    EXPECT_EQ(e.StatusCode(), 0);
  }
}

TEST_F(TransportExchange, GetFollowsRedirectsButJudgesTheFinalStatus) {
  server_.Enqueue(Answer::Status(302, "Found").WithHeader("Location: /moved"));
  server_.Enqueue(Answer::Xml("<definitions/>"));
  server_.Enqueue(Answer::Status(301, "Moved").WithHeader("Location: /gone"));
  server_.Enqueue(Answer::Status(404, "Not Found", "<html/>", "text/html"));
  std::string body;
  transport_.Get(body);
  EXPECT_EQ(body, "<definitions/>");
  try {
    std::string other;
    transport_.Get(other);
    FAIL() << "the GET succeeded";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(e.StatusCode(), 404);
    EXPECT_EQ(e.Message(), "Not Found (404) - '" + server_.Url("/soap/v1.asmx") + "'");
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Target(), "/moved");
  EXPECT_EQ(requests[3].Target(), "/gone");
}

TEST_F(TransportExchange, BodyAboveTheSinglePostSizeGoesInAnnouncedPieces) {
  struct Case {
    size_t size;
    std::vector<std::pair<size_t, size_t>> pieces;
  };
  const Case cases[] = {
      {32768, {}},
      {32769, {{32768, 32769}, {32769, 32769}}},
      {70000, {{32768, 70000}, {65536, 70000}, {70000, 70000}}},
  };
  for (const Case& c : cases) {
    server_.Enqueue(Answer::Xml("<r/>"));
    std::vector<std::pair<size_t, size_t>> pieces;
    transport_.OnPostingData = [&](size_t sent, size_t total) { pieces.emplace_back(sent, total); };
    std::string body(c.size, 'x');
    for (size_t i = 0; i < body.size(); i += 97) body[i] = static_cast<char>('a' + i % 26);
    Post(body);

    const RecordedRequest r = server_.Requests().back();
    EXPECT_EQ(r.body, body);
    EXPECT_FALSE(r.chunked);
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.size));
    EXPECT_EQ(r.Header("Expect"), std::nullopt);
    EXPECT_EQ(r.Header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(pieces, c.pieces) << c.size << " bytes";
  }
}

TEST_F(TransportExchange, ConnectionIsReusedAfterSuccessAndRenewedAfterFailure) {
  server_.Enqueue(Answer::Xml("<r/>"));
  server_.Enqueue(Answer::Xml("<r/>"));
  server_.Enqueue(Answer::Status(404, "Not Found"));
  server_.Enqueue(Answer::Xml("<r/>"));
  server_.Enqueue(Answer::Xml("<r/>"));
  server_.Enqueue(Answer::Xml("<r/>"));

  Post();
  EXPECT_TRUE(transport_.Connected());
  Post();
  PostFailure();
  EXPECT_FALSE(transport_.Connected());
  Post();
  // The endpoint from the description keeps the connection; setting URL does
  // not, even to the same address.
  transport_.PrepareEndpoint(server_.Url("/other"));
  Post();
  transport_.SetURL(server_.Url("/other"));
  EXPECT_FALSE(transport_.Connected());
  Post();

  std::vector<size_t> connections;
  for (const auto& r : server_.Requests()) connections.push_back(r.connectionIndex);
  EXPECT_THAT(connections, ElementsAre(0, 0, 0, 1, 1, 2));
}

// A server may close a kept connection once it has been idle a few seconds;
// a POST that meets the close may or may not have been read. So a POST goes
// out on a kept connection only while it is fresh.
TEST_F(TransportExchange, AConnectionIdleForSecondsIsReplacedBeforeAPost) {
  for (int i = 0; i < 4; ++i) server_.Enqueue(Answer::Xml("<r/>"));
  Post();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Post();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  Post();
  EXPECT_TRUE(transport_.Connected());
  Post();

  std::vector<size_t> connections;
  for (const auto& r : server_.Requests()) connections.push_back(r.connectionIndex);
  EXPECT_THAT(connections, ElementsAre(0, 0, 1, 1));
  EXPECT_EQ(server_.ConnectionCount(), 2u);
}

// A refusal that says the request was not acted on reaches the caller with
// its status, told apart by HttpStatusMeansNotProcessed.
TEST_F(TransportExchange, RefusalsBeforeProcessingCarryTheirStatus) {
  struct Case {
    int status;
    const char* reason;
    bool notProcessed;
  };
  const Case cases[] = {
      {413, "Payload Too Large", true},    {414, "URI Too Long", true},
      {429, "Too Many Requests", true},    {431, "Request Header Fields Too Large", true},
      {400, "Bad Request", false},         {408, "Request Timeout", false},
      {503, "Service Unavailable", false},
  };
  const std::string url = server_.Url("/soap/v1.asmx");
  for (const Case& c : cases) {
    server_.Enqueue(Answer::Status(c.status, c.reason, "<html>no</html>", "text/html")
                        .WithHeader("Retry-After: 1"));
    const ESOAPHTTPException e = PostFailure();
    EXPECT_EQ(e.StatusCode(), c.status);
    EXPECT_EQ(e.Message(), std::string(c.reason) + " (" + std::to_string(c.status) + ") - '" + url + "'");
    EXPECT_EQ(http::HttpStatusMeansNotProcessed(e.StatusCode()), c.notProcessed) << c.status;
    EXPECT_TRUE(transport_.RequestSent()) << c.status;
  }
  EXPECT_EQ(server_.RequestCount(), std::size(cases)) << "no refusal was answered by posting again";
  for (int status = 100; status < 600; ++status)
    EXPECT_EQ(http::HttpStatusMeansNotProcessed(status),
              status == 413 || status == 414 || status == 429 || status == 431)
        << status;
}

TEST_F(TransportExchange, StatusFromThreeHundredFailsExceptFiveHundred) {
  struct Case {
    Answer answer;
    std::string message;  // empty: passes
    int status;
  };
  const std::string url = server_.Url("/soap/v1.asmx");
  const Case cases[] = {
      {Answer::Status(404, "Not Found", "<html>missing</html>", "text/html"),
       "Not Found (404) - '" + url + "'", 404},
      {Answer::Status(302, "Found").WithHeader("Location: /elsewhere"), "Found (302) - '" + url + "'", 302},
      {Answer::Status(300, "Multiple Choices"), "Multiple Choices (300) - '" + url + "'", 300},
      {Answer::Status(401, "Unauthorized").WithHeader("WWW-Authenticate: Basic realm=\"x\""),
       "Unauthorized (401) - '" + url + "'", 401},
      {Answer::Raw("HTTP/1.1 503\r\nContent-Length: 0\r\n\r\n"), " (503) - '" + url + "'", 503},
      {Answer::Status(299, "Odd", "<r/>", "text/xml"), "", 0},
  };
  for (const Case& c : cases) {
    server_.Enqueue(c.answer);
    std::string response = "kept:";
    if (c.message.empty()) {
      transport_.Execute(kEnvelope, response);
      EXPECT_EQ(response, "kept:<r/>");
      continue;
    }
    try {
      transport_.Execute(kEnvelope, response);
      ADD_FAILURE() << c.message;
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.StatusCode(), c.status);
      EXPECT_EQ(response, "kept:") << "the body of an error status is not used";
    }
  }
  EXPECT_EQ(server_.RequestCount(), std::size(cases)) << "no redirect or auth round was followed";
}

TEST_F(TransportExchange, FaultOfStatusFiveHundredReachesTheReader) {
  const std::string fault = "<soap:Envelope><soap:Body><soap:Fault/></soap:Body></soap:Envelope>";
  server_.Enqueue(Answer::Xml(fault, 500, "Internal Server Error").Chunked(7));
  EXPECT_EQ(Post(), fault);
  EXPECT_EQ(transport_.ContentType(), "text/xml; charset=utf-8");
  EXPECT_TRUE(transport_.Connected());
}

TEST_F(TransportExchange, PostRejectsOnlyPlainTextAndHtmlAsWholeValues) {
  struct Case {
    int status;
    const char* contentType;
    bool rejected;
  };
  const Case cases[] = {
      {200, "text/html", true},
      {200, "TEXT/PLAIN", true},
      {500, "text/html", true},
      {200, "text/html; charset=utf-8", false},
      {200, "text/plain;charset=us-ascii", false},
      {200, "application/soap+xml", false},
  };
  for (const Case& c : cases) {
    server_.Enqueue(Answer::Status(c.status, "X", "<r/>", c.contentType));
    std::string response;
    try {
      transport_.Execute(kEnvelope, response);
      EXPECT_FALSE(c.rejected) << c.contentType;
      EXPECT_EQ(response, "<r/>");
      EXPECT_EQ(transport_.ContentType(), c.contentType);
    } catch (const ESOAPHTTPException& e) {
      EXPECT_TRUE(c.rejected) << c.contentType;
      EXPECT_EQ(e.Message(), std::string("Received content of invalid Content-Type setting: ") +
                                 c.contentType + " - SOAP expects \"text/xml\"");
      EXPECT_EQ(e.StatusCode(), 0);
      EXPECT_FALSE(transport_.Connected());
    }
  }
}

TEST_F(TransportExchange, MimeBoundaryComesFromMultipartRelatedOnly) {
  struct Case {
    const char* contentType;
    const char* boundary;
  };
  const Case cases[] = {
      {"Multipart/Related; type=\"text/xml\"; boundary=MIME_b1; start=\"<a>\"", "MIME_b1"},
      {"multipart/related; boundary=last", "last"},
      {"multipart/related; Boundary=case", ""},
      {"multipart/mixed; boundary=other", ""},
      {"text/xml", ""},
  };
  for (const Case& c : cases) {
    server_.Enqueue(Answer::Status(200, "OK", "<r/>", c.contentType));
    Post();
    EXPECT_EQ(transport_.MimeBoundary(), c.boundary) << c.contentType;
  }
  server_.Enqueue(Answer::Status(200, "OK", "<r/>"));
  Post();
  EXPECT_EQ(transport_.ContentType(), "") << "an answer without Content-Type";
}

TEST_F(TransportExchange, HooksAreCalledAroundTheExchange) {
  const std::string big(100000, 'b');
  server_.Enqueue(Answer::Xml(big).Chunked(4096));
  int beforePost = 0;
  size_t received = 0;
  transport_.OnBeforePost = [&](THTTPReqResp& t) {
    EXPECT_EQ(&t, &transport_);
    EXPECT_EQ(server_.RequestCount(), 0u) << "called before anything is sent";
    ++beforePost;
  };
  transport_.OnReceivingData = [&](size_t asked, size_t read) {
    EXPECT_EQ(asked, read);
    received += read;
  };
  EXPECT_EQ(Post(), big);
  EXPECT_EQ(beforePost, 1);
  EXPECT_EQ(received, big.size());
}

TEST_F(TransportExchange, HookErrorPassesUnchangedAndClosesTheConnection) {
  server_.Enqueue(Answer::Xml("<r/>"));
  Post();
  transport_.OnPostingData = [](size_t, size_t) { throw EAbort(); };
  EXPECT_THROW(Post(std::string(40000, 'x')), EAbort);
  EXPECT_FALSE(transport_.Connected());
}

TEST_F(TransportExchange, CredentialsInTheAddressAreNotSent) {
  server_.Enqueue(Answer::Xml("<r/>"));
  server_.Enqueue(Answer::Xml("<r/>"));
  transport_.SetURL("http://user:secret@127.0.0.1:" + std::to_string(server_.Port()) + "/soap");
  Post();
  transport_.SetUserName("operator");
  transport_.SetPassword("pw");
  server_.SetHandler([](const RecordedRequest&) { return Answer::Xml("<r/>"); });
  Post();
  const auto requests = server_.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target(), "/soap");
  EXPECT_EQ(requests[0].Header("Authorization"), std::nullopt);
  EXPECT_EQ(requests.back().Target(), "/soap");
}

TEST_F(TransportExchange, CredentialAndProxyChangesAreReported) {
  std::vector<std::string> seen;
  transport_.OnCredentialsChanged = [&](Credential which, const std::string& value) {
    const char* names[] = {"user", "password", "proxy"};
    seen.push_back(names[static_cast<int>(which)] + ("=" + value));
  };
  transport_.SetUserName("u");
  transport_.SetPassword("p");
  transport_.SetProxy("proxy.test:3128");
  transport_.SetUserName("u");
  EXPECT_THAT(seen, ElementsAre("user=u", "password=p", "proxy=proxy.test:3128", "user=u"));
  EXPECT_EQ(transport_.UserName() + "|" + transport_.Password() + "|" + transport_.Proxy(),
            "u|p|proxy.test:3128");
}

}  // namespace
}  // namespace tolumbra
