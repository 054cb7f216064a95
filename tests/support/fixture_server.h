#pragma once

// A loopback HTTP/1.1 server for wire tests. It listens on 127.0.0.1 on an
// ephemeral port, records every request byte for byte and plays scripted
// answers. Each connection is served by its own thread; every accessor is
// thread-safe and the destructor returns promptly, even with answers that
// never come. The first server of a process sets no_proxy to 127.0.0.1 and
// localhost, so a proxy named in the environment never sees test traffic.
//
//   FixtureServer server;
//   server.Enqueue(Answer::Xml("<a/>"));
//   ... client posts to server.Url("/soap/v1.asmx") ...
//   server.Requests()[0].headerLines  // {"Host: 127.0.0.1:41234", ...}

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolumbra::testing {

// One request as it arrived.
struct RecordedRequest {
  std::string requestLine;               // "POST /soap/v1.asmx HTTP/1.1"
  std::vector<std::string> headerLines;  // exact text in order, without CRLF
  std::string body;                      // body bytes, chunked framing removed
  std::string raw;                       // every byte of the request as received
  bool chunked = false;                  // the body came with chunked framing
  size_t connectionIndex = 0;            // 0-based index of the accepted connection

  std::string Method() const;
  std::string Target() const;
  // Value of the first header with this name (name compared ignoring case),
  // blanks around the value removed.
  std::optional<std::string> Header(std::string_view name) const;
  // The header block as sent: every header line followed by CRLF.
  std::string HeaderBlock() const;
};

// What to do with a connection after a request has been read.
enum class Drop {
  kNone,
  kBeforeAnswer,  // close without sending anything
  kMidHeader,     // send half of the status line and headers, then close
  kMidBody,       // send the head and half of the body, then close
};

// A scripted answer. Built with the factories and refined with the setters:
//   Answer::Status(404, "Not Found").WithHeader("Content-Type: text/html")
struct Answer {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headerLines;  // exact lines, without CRLF
  std::string body;
  bool chunked = false;            // Transfer-Encoding: chunked instead of Content-Length
  size_t chunkSize = 0;            // bytes per chunk; 0 = the whole body in one chunk
  bool contentLength = true;       // add Content-Length (unless chunked or given)
  std::chrono::milliseconds delay{0};  // wait before answering (cut short by shutdown)
  Drop drop = Drop::kNone;
  bool neverAnswer = false;        // keep the connection open and silent until shutdown
  std::optional<std::string> raw;  // bytes sent verbatim instead of a built answer
  bool closeAfter = false;         // close the connection after answering (adds Connection: close)
  // Sent one byte at a time, this long apart (also raw answers); 0 = at once.
  std::chrono::milliseconds trickle{0};

  // 200 with "Content-Type: text/xml; charset=utf-8".
  static Answer Xml(std::string body, int status = 200, std::string reason = "OK");
  // Any status with an optional body and Content-Type.
  static Answer Status(int status, std::string reason, std::string body = {},
                       std::string contentType = {});
  static Answer Raw(std::string bytes);
  static Answer DropConnection(Drop where = Drop::kBeforeAnswer);
  static Answer Never();

  Answer& WithHeader(std::string line);
  Answer& WithDelay(std::chrono::milliseconds d);
  Answer& Chunked(size_t size = 0);
  Answer& CloseAfter();
  Answer& Dropping(Drop where);
  Answer& Trickled(std::chrono::milliseconds pause);

  // The bytes this answer puts on the wire (status line, headers, framed body).
  std::string Serialize() const;
};

// Certificate and key files (PEM) for a TLS fixture.
struct TlsFiles {
  std::string certFile;  // server certificate, followed by nothing else
  std::string keyFile;
};

class FixtureServer final {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  FixtureServer();                             // plain HTTP
  explicit FixtureServer(const TlsFiles& tls);  // HTTPS with these files
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  uint16_t Port() const noexcept { return port_; }
  // "http://127.0.0.1:PORT" (https for a TLS server), no trailing slash.
  std::string BaseUrl() const;
  // BaseUrl() + target; target starts with "/".
  std::string Url(std::string_view target) const;

  // Answers are played in order, one per request; when the queue is empty the
  // handler answers, and without a handler "404 Not Found" with an empty body.
  void Enqueue(Answer answer);
  void SetHandler(Handler handler);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  size_t ConnectionCount() const;
  // True once at least n requests are complete; false after the timeout.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  bool tls_ = false;
};

// A loopback port that was bound and closed again: connecting to it is refused.
uint16_t RefusedLoopbackPort();

// A host name whose first label is 64 characters long: the resolver refuses it
// at once without sending a query.
std::string UnresolvableHostName();

}  // namespace tolumbra::testing
