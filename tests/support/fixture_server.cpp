/*
 * Plays scripted HTTP/1.1 answers on a loopback socket and records what clients sent. One accept
 * thread starts a serving thread per connection; that thread reads requests through RequestReader,
 * stores each under the mutex, signals the condition variable, takes an answer from the queue or
 * the handler and writes it through Stream. Impl holds the state these threads share with the
 * test's own thread. Shutdown sets a flag, shuts down the open sockets and wakes the waiters
 * before it joins, so a thread blocked in a read, a delay or a withheld answer can leave.
 */
#include "support/fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace tolumbra::testing {
namespace {

// The size check comes first because std::equal is given no end for b. The lambda takes unsigned
// char because std::tolower is undefined for most negative values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Name and value of a header line; the name is empty for a line without ':'.
std::pair<std::string_view, std::string_view> SplitHeader(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {{}, {}};
  return {TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1))};
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return EqualsIgnoringCase(SplitHeader(l).first, name);
  });
}

// Once per test process: no SIGPIPE from a client that hung up, and loopback
// traffic never sent to a proxy named in the environment.
void PrepareProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGPIPE, SIG_IGN);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  });
}

// One accepted connection, plain or TLS.
class Stream final {
 public:
  // Takes over ssl, which is null for a plain connection, but not fd: Impl::Finish closes that
  // after this object is gone.
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Stream() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Bytes read, 0 at the end of the stream or on any error.
  size_t Read(char* buf, size_t n) {
    if (ssl_ != nullptr) {
      const int r = SSL_read(ssl_, buf, static_cast<int>(n));
      return r > 0 ? static_cast<size_t>(r) : 0;
    }
    for (;;) {
      const ssize_t r = ::recv(fd_, buf, n, 0);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 ? static_cast<size_t>(r) : 0;
    }
  }

  // One write call for the whole buffer (the loop only covers short writes).
  bool Write(std::string_view data) {
    if (data.empty()) return true;
    // With partial writes left at their default of off, SSL_write reports success only once the
    // whole buffer is written, so no loop is needed.
    if (ssl_ != nullptr) return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) > 0;
    while (!data.empty()) {
      const ssize_t r = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      data.remove_prefix(static_cast<size_t>(r));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

// Reads requests off one stream, keeping what arrived beyond the current one.
class RequestReader final {
 public:
  explicit RequestReader(Stream& s) : stream_(s) {}

  // False when the stream ended before a whole request arrived.
  bool Next(RecordedRequest& req, const std::function<void()>& onExpectContinue) {
    // consumed_ is an offset from the start of buffer_, and nothing is erased until the request is
    // complete. That keeps the whole request in one piece for req.raw.
    consumed_ = 0;
    size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!More()) return false;
    }
    const std::string head = buffer_.substr(0, headEnd);
    size_t pos = 0;
    bool first = true;
    // head lacks its final CRLF, so the last line ends at head.size() and pos then steps past it.
    // For "GET / HTTP/1.1\r\nHost: x" (23 bytes) pos goes 0, 16, 25 and the loop ends.
    while (pos <= head.size()) {
      size_t eol = head.find("\r\n", pos);
      if (eol == std::string::npos) eol = head.size();
      std::string line = head.substr(pos, eol - pos);
      if (first) {
        req.requestLine = std::move(line);
        first = false;
      } else {
        req.headerLines.push_back(std::move(line));
      }
      pos = eol + 2;
    }
    consumed_ = headEnd + 4;

    size_t contentLength = 0;
    bool expectContinue = false;
    for (const auto& l : req.headerLines) {
      auto [name, value] = SplitHeader(l);
      if (EqualsIgnoringCase(name, "Content-Length")) {
        contentLength = std::stoul(std::string(value));
      } else if (EqualsIgnoringCase(name, "Transfer-Encoding") &&
                 EqualsIgnoringCase(value, "chunked")) {
        req.chunked = true;
      } else if (EqualsIgnoringCase(name, "Expect") && EqualsIgnoringCase(value, "100-continue")) {
        expectContinue = true;
      }
    }
    // The client may hold back its body until it sees the interim reply, so this must come before
    // waiting for body bytes.
    if (expectContinue) onExpectContinue();

    if (req.chunked) {
      for (;;) {
        const auto sizeLine = Line();
        if (!sizeLine) return false;
        // stoul stops at the first character that is not a hex digit, so "1a;x=y" gives 26 and the
        // chunk extension is ignored.
        const size_t size = std::stoul(*sizeLine, nullptr, 16);
        if (size == 0) {
          // Trailer lines up to the empty one.
          for (;;) {
            const auto trailer = Line();
            if (!trailer) return false;
            if (trailer->empty()) break;
          }
          break;
        }
        // The extra 2 bytes are the CRLF after the chunk data, waited for and skipped but kept out
        // of the body. With "2\r\nhi\r\n" at offset 0, consumed_ is 3 here, 7 bytes are needed and
        // "hi" is appended.
        if (!Ensure(consumed_ + size + 2)) return false;
        req.body.append(buffer_, consumed_, size);
        consumed_ += size + 2;
      }
    } else {
      if (!Ensure(consumed_ + contentLength)) return false;
      req.body = buffer_.substr(consumed_, contentLength);
      consumed_ += contentLength;
    }
    req.raw = buffer_.substr(0, consumed_);
    // Bytes past consumed_ belong to the next request of a client that pipelines, and stay for the
    // next call.
    buffer_.erase(0, consumed_);
    return true;
  }

 private:
  bool More() {
    char buf[16384];
    const size_t n = stream_.Read(buf, sizeof buf);
    if (n == 0) return false;
    buffer_.append(buf, n);
    return true;
  }
  // size is a total counted from the start of buffer_, not a number of bytes still to come, so
  // callers add consumed_.
  bool Ensure(size_t size) {
    while (buffer_.size() < size) {
      if (!More()) return false;
    }
    return true;
  }
  std::optional<std::string> Line() {
    size_t eol;
    while ((eol = buffer_.find("\r\n", consumed_)) == std::string::npos) {
      if (!More()) return std::nullopt;
    }
    std::string line = buffer_.substr(consumed_, eol - consumed_);
    consumed_ = eol + 2;
    return line;
  }

  Stream& stream_;
  std::string buffer_;
  size_t consumed_ = 0;
};

// Returns head and body separately so that Serve can cut either one in half. Framing and
// Connection lines are added only where the answer does not already carry a header of that name.
std::pair<std::string, std::string> SerializeParts(const Answer& a) {
  std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason + "\r\n";
  for (const auto& l : a.headerLines) head += l + "\r\n";
  std::string body;
  if (a.chunked) {
    if (!HasHeader(a.headerLines, "Transfer-Encoding")) head += "Transfer-Encoding: chunked\r\n";
    // The floor of 1 keeps the step above 0 for an empty body, which yields just the final zero
    // chunk. Sizes are in hex: 20 bytes with chunkSize 16 become chunks of "10" and "4".
    const size_t step = a.chunkSize == 0 ? std::max<size_t>(a.body.size(), 1) : a.chunkSize;
    char size[32];
    for (size_t at = 0; at < a.body.size(); at += step) {
      const size_t n = std::min(step, a.body.size() - at);
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      body += size;
      body.append(a.body, at, n);
      body += "\r\n";
    }
    body += "0\r\n\r\n";
  } else {
    if (a.contentLength && !HasHeader(a.headerLines, "Content-Length")) {
      head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    }
    body = a.body;
  }
  if (a.closeAfter && !HasHeader(a.headerLines, "Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  return {std::move(head), std::move(body)};
}

}  // namespace

// ---- RecordedRequest ----

std::string RecordedRequest::Method() const { return requestLine.substr(0, requestLine.find(' ')); }

// For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the 2 characters "/a". Without a
// second space the rest of the line is returned.
std::string RecordedRequest::Target() const {
  const size_t a = requestLine.find(' ');
  if (a == std::string::npos) return {};
  const size_t b = requestLine.find(' ', a + 1);
  return requestLine.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// A header that is present but empty gives an empty string, which sets it apart from nullopt for a
// missing one.
std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& l : headerLines) {
    auto [n, v] = SplitHeader(l);
    if (EqualsIgnoringCase(n, name)) return std::string(v);
  }
  return std::nullopt;
}

std::string RecordedRequest::HeaderBlock() const {
  std::string out;
  for (const auto& l : headerLines) out += l + "\r\n";
  return out;
}

// ---- Answer ----

Answer Answer::Xml(std::string body, int status, std::string reason) {
  Answer a;
  a.status = status;
  a.reason = std::move(reason);
  a.headerLines.push_back("Content-Type: text/xml; charset=utf-8");
  a.body = std::move(body);
  return a;
}

Answer Answer::Status(int status, std::string reason, std::string body, std::string contentType) {
  Answer a;
  a.status = status;
  a.reason = std::move(reason);
  if (!contentType.empty()) a.headerLines.push_back("Content-Type: " + contentType);
  a.body = std::move(body);
  return a;
}

// Once raw is set, even to an empty string, status, headers and body are ignored. closeAfter still
// closes the connection but adds no header line.
Answer Answer::Raw(std::string bytes) {
  Answer a;
  a.raw = std::move(bytes);
  return a;
}

Answer Answer::DropConnection(Drop where) {
  Answer a;
  a.drop = where;
  return a;
}

Answer Answer::Never() {
  Answer a;
  a.neverAnswer = true;
  return a;
}

// The returned reference allows chaining. On a temporary from a factory it is valid only until the
// full expression ends, so keep the result as an Answer, not as a reference.
Answer& Answer::WithHeader(std::string line) {
  headerLines.push_back(std::move(line));
  return *this;
}
Answer& Answer::WithDelay(std::chrono::milliseconds d) {
  delay = d;
  return *this;
}
Answer& Answer::Chunked(size_t size) {
  chunked = true;
  chunkSize = size;
  return *this;
}
Answer& Answer::CloseAfter() {
  closeAfter = true;
  return *this;
}
Answer& Answer::Dropping(Drop where) {
  drop = where;
  return *this;
}

Answer& Answer::Trickled(std::chrono::milliseconds pause) {
  trickle = pause;
  return *this;
}

// Delay, drop, trickle and neverAnswer do not change these bytes; Serve applies them while
// sending.
std::string Answer::Serialize() const {
  if (raw) return *raw;
  auto [head, body] = SerializeParts(*this);
  return head + body;
}

// ---- FixtureServer ----

struct FixtureServer::Impl {
  int listenFd = -1;
  SSL_CTX* ctx = nullptr;
  std::thread acceptThread;

  // Guards stopping and the containers and counter below. It is not recursive, so code holding it
  // must not call the server's locking accessors.
  mutable std::mutex mutex;
  // Signalled for each recorded request and at shutdown, so waiters need a predicate to tell the
  // two apart.
  mutable std::condition_variable changed;
  bool stopping = false;
  std::deque<Answer> queue;
  Handler handler;
  std::vector<RecordedRequest> requests;
  size_t connections = 0;
  std::vector<std::thread> connectionThreads;
  std::set<int> openFds;

  // Runs after ~FixtureServer has joined the threads, so no connection still uses the context.
  ~Impl() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }

  void AcceptLoop() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex);
      // A connection accepted after the destructor has gone through openFds would miss its
      // shutdown and could block the join. Testing the flag under the same lock rules that out.
      if (stopping) {
        ::close(fd);
        return;
      }
      // Counted before the TLS handshake, so a client whose handshake fails still takes an index.
      const size_t index = connections++;
      openFds.insert(fd);
      connectionThreads.emplace_back([this, fd, index] { Serve(fd, index); });
    }
  }

  // Waits until the deadline or shutdown; true when shutting down.
  bool SleepUnlessStopping(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, d, [this] { return stopping; });
  }

  Answer NextAnswer(const RecordedRequest& req) {
    Handler h;
    {
      std::lock_guard lock(mutex);
      if (!queue.empty()) {
        Answer a = std::move(queue.front());
        queue.pop_front();
        return a;
      }
      // Copied so that the handler runs without the lock and may call the server's accessors.
      // Connections on different threads can be inside it at the same time.
      h = handler;
    }
    if (h) return h(req);
    return Answer::Status(404, "Not Found");
  }

  void Serve(int fd, size_t index) {
    SSL* ssl = nullptr;
    if (ctx != nullptr) {
      ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        ssl = nullptr;
        Finish(fd);
        return;
      }
    }
    {
      // The inner scope fixes the order of teardown: SSL_shutdown runs while the socket is open,
      // Stream then frees the SSL object, and Finish closes fd last.
      Stream stream(fd, ssl);
      RequestReader reader(stream);
      for (;;) {
        RecordedRequest req;
        req.connectionIndex = index;
        if (!reader.Next(req, [&] { stream.Write("HTTP/1.1 100 Continue\r\n\r\n"); })) break;
        const auto connectionHeader = req.Header("Connection");
        const bool clientCloses = connectionHeader && EqualsIgnoringCase(*connectionHeader, "close");
        {
          std::lock_guard lock(mutex);
          // Recorded before an answer is chosen, so WaitForRequests also sees requests whose
          // answer is delayed or withheld.
          requests.push_back(req);
        }
        changed.notify_all();

        const Answer answer = NextAnswer(req);
        if (answer.delay.count() > 0 && SleepUnlessStopping(answer.delay)) break;
        if (answer.neverAnswer) {
          std::unique_lock lock(mutex);
          changed.wait(lock, [this] { return stopping; });
          break;
        }
        if (answer.trickle.count() > 0) {
          const std::string bytes = answer.raw ? *answer.raw : answer.Serialize();
          bool stopped = false;
          for (size_t i = 0; i < bytes.size() && !stopped; ++i) {
            // A failed write ends the answer just as shutdown does. The pause follows the last
            // byte too, so n bytes take about n pauses.
            stopped = !stream.Write(std::string_view(bytes).substr(i, 1)) || SleepUnlessStopping(answer.trickle);
          }
          if (stopped || answer.closeAfter || clientCloses) break;
          continue;
        }
        if (answer.raw) {
          stream.Write(*answer.raw);
          if (answer.closeAfter) break;
          continue;
        }
        auto [head, body] = SerializeParts(answer);
        // A break here leaves only the switch and reaches the break below it, which ends the
        // connection. The continue belongs to the for loop and goes on to the next request.
        switch (answer.drop) {
          case Drop::kBeforeAnswer:
            break;
          case Drop::kMidHeader:
            stream.Write(std::string_view(head).substr(0, head.size() / 2));
            break;
          case Drop::kMidBody:
            // The head still announces the full length or chunked framing, so the client can tell
            // that the body was cut short.
            stream.Write(head + body.substr(0, body.size() / 2));
            break;
          case Drop::kNone:
            if (!stream.Write(head + body)) break;
            if (answer.closeAfter || clientCloses) break;
            continue;
        }
        break;
      }
      if (ssl != nullptr) SSL_shutdown(ssl);
    }
    Finish(fd);
  }

  void Finish(int fd) {
    std::lock_guard lock(mutex);
    // Erasing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has since been reused.
    openFds.erase(fd);
    ::close(fd);
  }
};

FixtureServer::FixtureServer() : impl_(std::make_unique<Impl>()) {
  PrepareProcess();
  impl_->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listenFd < 0) throw std::runtime_error("fixture: socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Port 0 lets the system pick a free port, which getsockname writes back into addr. Once listen
  // succeeds, the kernel queues clients even if the accept thread has not run yet.
  if (::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listenFd, 64) != 0 ||
      ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(impl_->listenFd);
    throw std::runtime_error(std::string("fixture: cannot listen: ") + std::strerror(errno));
  }
  port_ = ntohs(addr.sin_port);
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->AcceptLoop(); });
}

// The delegated constructor has already completed, so an exception from this body still runs the
// destructor, which stops the accept thread.
FixtureServer::FixtureServer(const TlsFiles& tls) : FixtureServer() {
  tls_ = true;
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, tls.certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (ctx != nullptr) SSL_CTX_free(ctx);
    throw std::runtime_error("fixture: cannot load " + tls.certFile);
  }
  // Set before any client can know the port, so the accept thread sees it.
  std::lock_guard lock(impl_->mutex);
  impl_->ctx = ctx;
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    // shutdown ends blocked reads while each descriptor still belongs to its serving thread. The
    // lock is released before the joins because Finish needs it.
    for (int fd : impl_->openFds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->changed.notify_all();
  ::shutdown(impl_->listenFd, SHUT_RDWR);
  impl_->acceptThread.join();
  ::close(impl_->listenFd);
  // No thread is added once the accept loop has ended.
  for (auto& t : impl_->connectionThreads) t.join();
}

std::string FixtureServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FixtureServer::Url(std::string_view target) const {
  return BaseUrl() + std::string(target);
}

void FixtureServer::Enqueue(Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->queue.push_back(std::move(answer));
}

void FixtureServer::SetHandler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

// Returns a copy, so requests that arrive later do not change what the caller holds.
std::vector<RecordedRequest> FixtureServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

size_t FixtureServer::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

size_t FixtureServer::ConnectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

// Counts from the start of the server, not from this call: after two requests, waiting for 2
// returns at once.
bool FixtureServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

// The socket is bound but never listens. The port is free again on return, so it stays refused
// only while nothing else listens on it.
uint16_t RefusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// DNS allows at most 63 octets in a label, so 64 is the shortest length over the limit.
std::string UnresolvableHostName() { return std::string(64, 'a') + ".example"; }

}  // namespace tolumbra::testing
