/*
 * Checks the fixture server at the level of bytes, using a plain socket client that compares exact
 * answers. Each test scripts the server first, then connects and sends, because the answer is
 * chosen as soon as a request is complete. Reading to the end works only when the server closes
 * the connection, so the scripts end with a closing answer, a drop or the destruction of the
 * server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "support/fixture_server.h"

namespace tolumbra::testing {
namespace {

// A bare socket client, so the fixture is checked without the client stack.
class RawClient final {
 public:
  // The 5 second receive limit turns a server that stays silent into a short result and a failed
  // comparison instead of a hung test. A failed connect is only noted for Connected().
  explicit RawClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void Send(const std::string& s) { ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads until `n` bytes arrived or the peer closed.
  std::string Receive(size_t n) {
    // n is a minimum: one recv takes up to 4096 bytes, so the result can be longer if more has
    // already arrived.
    std::string out;
    char buf[4096];
    while (out.size() < n) {
      const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  std::string ReceiveAll() { return Receive(SIZE_MAX); }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(FixtureServer, RecordsKeepAliveRequestsWithTheirConnectionIndex) {
  FixtureServer server;
  server.Enqueue(Answer::Xml("<a/>"));
  server.Enqueue(Answer::Status(201, "Created", "xy", "text/plain").CloseAfter());
  RawClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  client.Send("POST /one HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
  const std::string first = Answer::Xml("<a/>").Serialize();
  // The connection stays open after this answer, so the read is bounded by the expected size;
  // reading to the end would wait for the receive limit.
  EXPECT_EQ(client.Receive(first.size()), first);
  client.Send("PUT /two?q=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n3\r\nyou\r\n0\r\n\r\n");
  EXPECT_EQ(client.ReceiveAll(),
            "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nxy");

  ASSERT_TRUE(server.WaitForRequests(2));
  const auto requests = server.Requests();
  EXPECT_EQ(requests[0].requestLine, "POST /one HTTP/1.1");
  EXPECT_EQ(requests[0].headerLines, (std::vector<std::string>{"Host: x", "Content-Length: 3"}));
  EXPECT_EQ(requests[0].body, "abc");
  EXPECT_EQ(requests[1].Method(), "PUT");
  EXPECT_EQ(requests[1].Target(), "/two?q=1");
  EXPECT_TRUE(requests[1].chunked);
  // The chunks of 2 and 3 bytes are joined without their size lines, while raw below keeps the
  // framing.
  EXPECT_EQ(requests[1].body, "hiyou");
  EXPECT_EQ(requests[1].raw,
            "PUT /two?q=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n3\r\nyou\r\n0\r\n\r\n");
  EXPECT_EQ(requests[0].connectionIndex, 0u);
  EXPECT_EQ(requests[1].connectionIndex, 0u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(FixtureServer, FramesChunkedAnswersAndDropsWhereTold) {
  struct Case {
    Answer answer;
    std::string expected;
  };
  // Each case ends by closing, through CloseAfter or a drop. The last one announces 4 bytes but
  // sends "ab", half of the body.
  const Case cases[] = {
      {Answer::Status(200, "OK", "abcde").Chunked(2).CloseAfter(),
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\nab\r\n2\r\ncd\r\n1\r\ne\r\n0\r\n\r\n"},
      {Answer::Raw("garbage\r\n\r\n").CloseAfter(), "garbage\r\n\r\n"},
      {Answer::DropConnection(), ""},
      {Answer::Status(200, "OK", "abcd").Dropping(Drop::kMidBody),
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"},
  };
  for (const Case& c : cases) {
    FixtureServer server;
    server.Enqueue(c.answer);
    RawClient client(server.Port());
    client.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.ReceiveAll(), c.expected);
  }
}

TEST(FixtureServer, ShutsDownWhileAnAnswerIsWithheld) {
  auto server = std::make_unique<FixtureServer>();
  server->Enqueue(Answer::Never());
  RawClient client(server->Port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  // Makes sure the request has been read, so that the destructor meets a connection whose answer
  // is being withheld.
  ASSERT_TRUE(server->WaitForRequests(1));
  server.reset();  // must not wait for the client
  // The client's socket is still open here; the empty result shows that the server ended the
  // connection without sending anything.
  EXPECT_EQ(client.ReceiveAll(), "");
}

TEST(FixtureServer, AnswersFromTheHandlerOnceTheQueueIsEmpty) {
  FixtureServer server;
  // Nothing is queued, so the first request already goes to the handler. It echoes the target, and
  // "/echo" gives the Content-Length of 5.
  server.SetHandler([](const RecordedRequest& r) {
    return Answer::Status(200, "OK", r.Target()).CloseAfter();
  });
  RawClient client(server.Port());
  client.Send("GET /echo HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.ReceiveAll(),
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n/echo");
}

}  // namespace
}  // namespace tolumbra::testing
