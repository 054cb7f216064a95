// What THTTPReqResp tells its exchange observer, held against what the
// loopback fixture received and sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

using ::testing::ElementsAreArray;
using testing::Answer;
using testing::FixtureServer;

// Owned copies of one reported exchange, so a test can inspect it after the callback has returned.
// The failure and the elapsed time are reduced to flags.
struct Seen {
  std::string method, url;
  std::vector<std::string> requestHead, responseHead;
  std::string requestBody, responseBody;
  bool failed = false;
  bool positiveTime = false;
};

// Wires a transport to a loopback server and appends one Seen per callback, so the size of seen_
// is also the number of notifications. The transport is declared after the server and is therefore
// destroyed before it.
class ExchangeObserver : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_.OnExchange = [this](const HttpExchange& x) {
      seen_.push_back({std::string(x.method), std::string(x.url), x.requestHead, x.responseHead,
                       std::string(x.requestBody), std::string(x.responseBody), x.failure != nullptr,
                       x.elapsed.count() > 0});
    };
  }

  // What the fixture received of its last request, as a head.
  std::vector<std::string> ReceivedHead() const {
    // Taking the last request matters after a redirect, when the server has recorded several. The
    // request line goes first, followed by the headers in arrival order, to line up with the
    // observer's requestHead.
    const auto requests = server_.Requests();
    if (requests.empty()) return {};
    std::vector<std::string> head{requests.back().requestLine};
    head.insert(head.end(), requests.back().headerLines.begin(), requests.back().headerLines.end());
    return head;
  }

  FixtureServer server_;
  THTTPReqResp transport_;
  std::vector<Seen> seen_;
};

TEST_F(ExchangeObserver, IsToldThePostsHeadsAndBodiesAsOnTheWire) {
  server_.Enqueue(Answer::Xml("<a/>").WithHeader("X-Id: 5"));
  transport_.SetURL(server_.Url("/soap"));
  std::string response;
  transport_.Execute("<r/>", response);
  // An assertion rather than an expectation, since the next line indexes the first element.
  ASSERT_EQ(seen_.size(), 1u);
  const Seen& s = seen_[0];
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.url, server_.Url("/soap"));
  EXPECT_THAT(s.requestHead, ElementsAreArray(ReceivedHead()));
  EXPECT_EQ(s.requestBody, "<r/>");
  // The order is checked too: the added X-Id stands between the content type and the length, which
  // is 4 for "<a/>".
  EXPECT_THAT(s.responseHead, ElementsAreArray({std::string("HTTP/1.1 200 OK"),
                                                std::string("Content-Type: text/xml; charset=utf-8"),
                                                std::string("X-Id: 5"), std::string("Content-Length: 4")}));
  EXPECT_EQ(s.responseBody, "<a/>");
  EXPECT_FALSE(s.failed);
  EXPECT_TRUE(s.positiveTime);
}

// A followed redirect: the request and the answer are the last ones.
TEST_F(ExchangeObserver, IsToldTheFinalAnswerOfAGetThatWasRedirected) {
  server_.Enqueue(Answer::Status(302, "Found").WithHeader("Location: " + server_.Url("/d2")));
  server_.Enqueue(Answer::Xml("<d/>"));
  transport_.SetURL(server_.Url("/d1"));
  std::string response;
  transport_.Get(response);
  // Two requests reach the server, for /d1 and then /d2, but the observer is called once for the
  // whole Get.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].method, "GET");
  EXPECT_EQ(seen_[0].requestHead.front(), "GET /d2 HTTP/1.1");
  EXPECT_THAT(seen_[0].requestHead, ElementsAreArray(ReceivedHead()));
  EXPECT_EQ(seen_[0].responseHead.front(), "HTTP/1.1 200 OK");
  EXPECT_EQ(seen_[0].responseBody, "<d/>");
}

// Runs three kinds of failure through the same transport. Each must throw ESOAPHTTPException and
// still reach the observer exactly once, marked as failed.
TEST_F(ExchangeObserver, IsToldOfFailuresWithWhatWentOut) {
  struct Case {
    std::string name;
    Answer answer;
    bool refused;  // no connection at all
    std::string statusLine;  // empty: no answer
  };
  const Case cases[] = {
      {"an error status", Answer::Status(404, "Not Found", "gone"), false, "HTTP/1.1 404 Not Found"},
      {"a dropped connection", Answer::DropConnection(), false, ""},
      {"no connection", Answer::Xml("<a/>"), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all the cases, so the earlier case's record has to go before the
    // count is checked.
    seen_.clear();
    // The refused case never reaches this server, so its answer stays in the queue. It is the last
    // row, which keeps that answer from being played to another case.
    server_.Enqueue(c.answer);
    transport_.SetURL(c.refused ? "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/x"
                                : server_.Url("/soap"));
    std::string response;
    EXPECT_THROW(transport_.Execute("<r/>", response), ESOAPHTTPException);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(seen_[0].failed);
    // With a dropped connection the request had already gone out, so its head is reported even
    // though no answer came; only a refused connection leaves it empty.
    EXPECT_EQ(seen_[0].requestHead.empty(), c.refused);
    EXPECT_EQ(seen_[0].responseHead.empty() ? "" : seen_[0].responseHead.front(), c.statusLine);
    // This holds for the 404 as well: its status line is reported, but its body "gone" is not.
    EXPECT_EQ(seen_[0].responseBody, "");
  }
}

}  // namespace
}  // namespace tolumbra
