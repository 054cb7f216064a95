#pragma once

// One HTTP client connection: a handle of the HTTP client that keeps its
// server connection alive between requests. Dropping the handle (Close, or
// the destructor) is what closes the connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tls_options.h"

namespace tolumbra::http {

// The largest answer body taken by default, and the piece a large request
// body is sent in.
inline constexpr size_t kDefaultMaxResponseSize = size_t{64} << 20;
inline constexpr size_t kPostPieceSize = 32768;

struct ConnectionOptions {
  std::string userAgent;
  // Empty: the system's configuration (the usual proxy environment variables).
  std::string proxy;
  std::string proxyBypass;  // used only with a named proxy; ',' ';' or blanks separate
  std::string userName, password;  // for the server's authentication
  // Finite by default, so a call can never block for ever.
  std::chrono::milliseconds connectTimeout{60000};
  std::chrono::milliseconds stallTimeout{60000};  // receiving nothing this long fails
  // The whole exchange, however slowly the server trickles.
  std::chrono::milliseconds totalTimeout{120000};
  // An answer whose body is announced or grows beyond this fails at once.
  size_t maxResponseSize = kDefaultMaxResponseSize;
  TlsOptions tls;
};

enum class Method : int { Get, Post };

struct Request {
  Method method = Method::Get;
  std::string url;     // absolute; credentials written into it would be used
  // Exact lines, in order, after the client's Host and User-Agent. The client
  // adds no Accept or Expect line of its own and never chunks a body.
  std::vector<std::string> headerLines;
  std::string_view body;
  // A body larger than this goes out in pieces of this size with its whole
  // length announced; onPiece is told after each piece (sent, total).
  size_t maxSinglePost = kPostPieceSize;
  std::function<void(size_t sent, size_t total)> onPiece;
  int maxRedirects = 0;  // 0: a redirect answer is returned as it is
  bool keepAlive = true;  // false: the connection is not kept for another request
};

// The final answer's status line and content type, known before any body byte.
struct ResponseHead {
  int status = 0;
  std::string statusText;
  std::string contentType;  // empty when the answer has none
  int64_t contentLength = -1;  // the announced body size; -1 when not announced
};

// One request and its final answer as they went over the wire, for a program
// that shows the traffic; Perform fills it when asked, also when it fails.
struct ExchangeTrace {
  std::vector<std::string> requestHead;   // request line and header lines, as sent
  std::vector<std::string> responseHead;  // the final answer's status line and header lines
  std::chrono::microseconds elapsed{0};   // the whole transfer
};

struct ResponseHandlers {
  // Called once per request, before the first body byte is delivered; it may
  // take the head's texts. An exception thrown here ends the transfer and
  // leaves Perform unchanged.
  std::function<void(ResponseHead&)> onHead;
  std::function<void(std::string_view chunk)> onBody;
  ExchangeTrace* trace = nullptr;  // filled when given
};

class Connection final {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one request, opening the connection if it is not open. Fails with
  // TransferError carrying the client's error text; an exception from a
  // handler or from onPiece passes through unchanged. A POST is never sent a
  // second time unless the server answered in between (an authentication
  // round): when a kept connection drops after the request left, the client
  // would send it again on a new one, and the service would act twice. Nor
  // does a request go out on a kept connection idle 2 s or more (a server
  // may be closing it): a fresh connection replaces it.
  void Perform(const Request& request, const ConnectionOptions& options,
               const ResponseHandlers& handlers);

  bool IsOpen() const noexcept;
  void Close() noexcept;

  // Whether any byte of the last Perform's request left for the server; false
  // when it failed before (refused, unresolvable, TLS refused).
  bool RequestSent() const noexcept { return requestSent_; }

 private:
  struct Handle;  // the client's easy handle and the header list it reads
  std::unique_ptr<Handle> handle_;  // null when closed
  bool requestSent_ = false;
};

}  // namespace tolumbra::http
