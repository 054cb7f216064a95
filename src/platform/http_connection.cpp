#include "platform/http_connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/ascii_case.h"
#include "platform/http_error.h"
#include "platform/http_url.h"
#include "platform/tls_setup.h"
#include "platform/trim.h"

namespace tolumbra::http {
namespace {

void EnsureGlobalInit() {
  struct Global {
    Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Global() { curl_global_cleanup(); }
  };
  static Global global;  // thread-safe once
}

// libcurl truncates a connection's idle time to whole seconds and replaces
// it when that is greater than this: 1 reuses a connection idle under 2 s.
constexpr long kMaxIdleSecondsForReuse = 1;

// Cut from a header line and its parts: blanks and the line break.
constexpr std::string_view kHeaderBlanks = " \t\r\n";

// The client wants a comma-separated list of hosts that bypass the proxy.
std::string BypassList(std::string_view text) {
  std::string out;
  std::string item;
  auto flush = [&] {
    if (!item.empty()) {
      if (!out.empty()) out += ',';
      out += item;
      item.clear();
    }
  };
  for (char c : text) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') flush();
    else item += c;
  }
  flush();
  return out;
}

struct SlistFree {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct EasyCleanup {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};

// What the callbacks of one transfer share.
struct Transfer {
  const Request& request;
  const ConnectionOptions& options;
  const ResponseHandlers& handlers;
  ResponseHead head;
  bool headEnded = false;  // the blank line after the last status line arrived
  bool headDelivered = false;
  bool hasLocation = false;  // the current answer names a Location
  std::exception_ptr error;
  size_t sent = 0;
  CURL* handle = nullptr;
  size_t received = 0;  // body bytes delivered
  int requestsMade = 0;
  // A status line arrived since the last request was made: only then may a
  // POST be made again (an authentication round answers a challenge).
  bool answeredSinceRequest = false;
  bool refusedResend = false;

  // False, with the error kept, when `size` passes the size limit.
  bool WithinSizeLimit(int64_t size) {
    if (size < 0 || static_cast<uint64_t>(size) <= options.maxResponseSize) return true;
    error = std::make_exception_ptr(TransferError("The answer exceeds the size limit of " +
                                                  std::to_string(options.maxResponseSize) + " bytes"));
    return false;
  }

  // False when the transfer must stop: a handler threw, or the announced
  // body is too large.
  bool DeliverHead() {
    if (headDelivered) return true;
    headDelivered = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      head.contentLength = static_cast<int64_t>(length);
    if (handlers.onHead) {
      try {
        handlers.onHead(head);
      } catch (...) {
        error = std::current_exception();
        return false;
      }
    }
    // After the head's own judgement, so an error status keeps its message.
    return WithinSizeLimit(head.contentLength);
  }

  // Whether the answer whose head just ended is the one the transfer ends
  // with. Interim answers are not, nor those the client may answer itself: a
  // redirect it follows, an authentication challenge it can meet. When in
  // doubt the head waits for the first body byte or the end of the transfer.
  bool HeadIsFinal() const {
    const int status = head.status;
    if (status < 200) return false;
    if (status >= 300 && status < 400 && hasLocation && request.maxRedirects > 0) return false;
    if (status == 401 && (!options.userName.empty() || !options.password.empty())) return false;
    if (status == 407) return false;  // a proxy, named or from the environment, may take credentials
    return true;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.headDelivered) return n;  // trailers
  const std::string_view line = Trim(std::string_view(data, n), kHeaderBlanks);
  if (ExchangeTrace* trace = t.handlers.trace) {
    if (line.substr(0, 5) == "HTTP/") trace->responseHead.clear();
    if (!line.empty()) trace->responseHead.emplace_back(line);
  }
  // Every status line starts a new answer: interim (1xx), followed
  // redirects and a proxy's tunnel answer are each replaced by the next one.
  if (line.substr(0, 5) == "HTTP/") {
    t.head = {};
    t.headEnded = false;
    t.hasLocation = false;
    t.answeredSinceRequest = true;
    const size_t codeAt = line.find(' ');
    if (codeAt != std::string_view::npos) {
      std::string_view rest = line.substr(codeAt + 1);
      const size_t textAt = rest.find(' ');
      const std::string_view code = rest.substr(0, textAt);
      for (char c : code) {
        if (c < '0' || c > '9') break;
        t.head.status = t.head.status * 10 + (c - '0');
      }
      if (textAt != std::string_view::npos) t.head.statusText = std::string(rest.substr(textAt + 1));
    }
    return n;
  }
  if (line.empty()) {
    t.headEnded = true;
    // Judged now, not at the first body byte: an error status fails at once
    // even when its body is slow or never comes.
    if (t.HeadIsFinal() && !t.DeliverHead()) return 0;
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = Trim(line.substr(0, colon), kHeaderBlanks);
  if (EqualsIgnoringAsciiCase(name, "Content-Type")) {
    t.head.contentType = std::string(Trim(line.substr(colon + 1), kHeaderBlanks));
  } else if (EqualsIgnoringAsciiCase(name, "Location")) {
    t.hasLocation = true;
  }
  return n;
}

// The request head as the client wrote it: the last one sent (after a
// redirect or an authentication round, the one the answer belongs to).
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  auto& trace = *static_cast<ExchangeTrace*>(user);
  trace.requestHead.clear();
  std::string_view head(data, size);
  while (!head.empty()) {
    const size_t end = head.find("\r\n");
    const std::string_view line = head.substr(0, end);
    if (!line.empty()) trace.requestHead.emplace_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 2);
  }
  return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.DeliverHead()) return 0;
  t.received += n;
  if (!t.WithinSizeLimit(static_cast<int64_t>(t.received))) return 0;
  if (!t.handlers.onBody) return n;
  try {
    t.handlers.onBody(std::string_view(data, n));
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
  return n;
}

size_t OnReadPiece(char* buffer, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view body = t.request.body;
  const size_t n = std::min({size * count, t.request.maxSinglePost, body.size() - t.sent});
  if (n == 0) return 0;
  std::memcpy(buffer, body.data() + t.sent, n);
  t.sent += n;
  if (t.request.onPiece) {
    try {
      t.request.onPiece(t.sent, body.size());
    } catch (...) {
      t.error = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
  }
  return n;
}

// The client rewinds a body it has to send again (an authentication round).
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto& t = *static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > t.request.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  t.sent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Called before each request the client makes in one transfer. A POST made
// again without an answer in between is the client's silent retry after a
// kept connection died: the server may have read the first one and acted,
// so the transfer fails instead.
int BeforeRequest(void* user, char*, char*, int, int) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.requestsMade++ > 0 && !t.answeredSinceRequest && t.request.method != Method::Get) {
    t.refusedResend = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t.answeredSinceRequest = false;
  return CURL_PREREQFUNC_OK;
}

bool IsSecure(std::string_view url) noexcept {
  return url.size() >= 6 && EqualsIgnoringAsciiCase(url.substr(0, 6), "https:");
}

// The address, the protocols, redirects, time limits and TLS. `tls` must
// outlive the transfer.
void SetAddressAndTls(CURL* h, const Request& request, const ConnectionOptions& options,
                      const TlsContext& tls) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // The request target goes out as written, "." and ".." segments included.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.maxRedirects > 0) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    // Never from https down to http. Read only when following, and parsing
    // the list is a tenth of the options' cost, so it is set only then.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, IsSecure(request.url) ? "https" : "http,https");
  }
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (!options.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
  // Finer than a second is not offered by the client; round up.
  const long stallSeconds = static_cast<long>((options.stallTimeout.count() + 999) / 1000);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(stallSeconds, 1L));
  ApplyTls(h, tls);
  if (!request.keepAlive) curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // A kept connection idle this long is not reused but replaced: a server may
  // close an idle connection at any moment after a few seconds, and a POST
  // that meets the close may or may not have been read.
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kMaxIdleSecondsForReuse);
}

void SetProxyAndCredentials(CURL* h, const ConnectionOptions& options) {
  if (!options.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
    // A named proxy is bypassed for its own list only; an empty list (which the
    // client reads as "bypass nothing") keeps the environment's no_proxy out.
    curl_easy_setopt(h, CURLOPT_NOPROXY, BypassList(options.proxyBypass).c_str());
  }
  if (!options.userName.empty() || !options.password.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, options.userName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
  }
}

// The header lines, and the method with its body. `headers` holds the list
// the handle reads until the next transfer replaces it.
void SetHeadersAndBody(CURL* h, const Request& request, Transfer& transfer,
                       std::unique_ptr<curl_slist, SlistFree>& headers) {
  // "Name:" alone removes what the client would add by itself.
  headers.reset();
  auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) throw TransferError(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    headers.release();
    headers.reset(next);
  };
  add("Accept:");
  add("Expect:");
  for (const auto& line : request.headerLines) add(line);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == Method::Get) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    return;
  }
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  if (request.body.size() <= request.maxSinglePost) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_READFUNCTION, OnReadPiece);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &transfer);
  }
}

void SetCallbacks(CURL* h, Transfer& transfer) {
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, BeforeRequest);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  // A proxy's tunnel answer is not the server's answer.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (ExchangeTrace* trace = transfer.handlers.trace) {
    // The debug callback takes every verbose text, so nothing is printed.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, trace);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }
}

// Fails with what ended the transfer, if anything did.
void CheckOutcome(CURLcode code, Transfer& transfer, const char* errorText) {
  if (transfer.error) std::rethrow_exception(transfer.error);
  // The connection died before any answer to a request that had left: the
  // failure of an answer that never came, not of the refused re-send.
  if (code == CURLE_ABORTED_BY_CALLBACK && transfer.refusedResend)
    throw TransferError(curl_easy_strerror(CURLE_GOT_NOTHING));
  // libcurl reports a header line past its limit (CURL_MAX_HTTP_HEADER) as
  // running out of memory, while the head is still arriving.
  if (code == CURLE_OUT_OF_MEMORY && transfer.requestsMade > 0 && !transfer.headEnded)
    throw TransferError("The answer's headers are too large: a header line is longer than " +
                        std::to_string(CURL_MAX_HTTP_HEADER) + " bytes");
  if (code != CURLE_OK) {
    std::string text = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const bool noConnection = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                              code == CURLE_COULDNT_CONNECT;
    throw TransferError(std::move(text), noConnection);
  }
  // The client takes a connection closed inside the header block for an
  // answer without body; it is a lost connection.
  if (!transfer.headEnded) throw TransferError(curl_easy_strerror(CURLE_RECV_ERROR));
  // An answer without a body still has its head judged.
  if (!transfer.DeliverHead()) std::rethrow_exception(transfer.error);
}

}  // namespace

struct Connection::Handle {
  std::unique_ptr<CURL, EasyCleanup> easy;
  std::unique_ptr<curl_slist, SlistFree> headers;
};

Connection::Connection() = default;

Connection::~Connection() = default;

bool Connection::IsOpen() const noexcept { return handle_ != nullptr; }

void Connection::Close() noexcept { handle_.reset(); }

void Connection::Perform(const Request& request, const ConnectionOptions& options,
                         const ResponseHandlers& handlers) {
  requestSent_ = false;
  EnsureGlobalInit();
  if (handle_ == nullptr) {
    std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (easy == nullptr) throw TransferError(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    handle_ = std::make_unique<Handle>(Handle{std::move(easy), nullptr});
  } else {
    // Options start afresh; the live connection is kept.
    curl_easy_reset(handle_->easy.get());
  }
  CURL* h = handle_->easy.get();

  Transfer transfer{request, options, handlers, {}, false, false, false, nullptr, 0, h};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // Only the relaxed certificate check needs the host, and splitting costs as
  // much as the rest of the set-up together.
  std::string host;
  if (options.tls.ignoreInvalidCerts && IsSecure(request.url)) {
    if (const auto parsed = ParseUrl(request.url)) host = parsed->host;
  }
  const TlsContext tls{options.tls, std::move(host)};
  SetAddressAndTls(h, request, options, tls);
  SetProxyAndCredentials(h, options);
  SetHeadersAndBody(h, request, transfer, handle_->headers);
  SetCallbacks(h, transfer);

  const CURLcode code = curl_easy_perform(h);
  // Bytes of request heads (and of bodies sent with them) the client wrote.
  long requestSize = 0;
  requestSent_ = curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestSize) == CURLE_OK && requestSize > 0;
  if (handlers.trace) {
    curl_off_t elapsed = 0;
    if (curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &elapsed) == CURLE_OK)
      handlers.trace->elapsed = std::chrono::microseconds(elapsed);
  }
  // Nothing of this transfer may be read after it: the buffers die here.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  handle_->headers.reset();

  CheckOutcome(code, transfer, errorText);
}

}  // namespace tolumbra::http
