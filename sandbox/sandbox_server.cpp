#include "sandbox/sandbox_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/exception.h"
#include "platform/integer_text.h"
#include "sandbox/received_route.h"
#include "sandbox/service_description.h"
#include "sandbox/soap_endpoint.h"

namespace tolumbra::sandbox {

namespace {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The Host header goes into the description's addresses: take it only when it
// looks like host[:port], so nothing else can be smuggled into them.
bool IsPlainAuthority(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  return std::ranges::all_of(host, [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
           c == ']';
  });
}

using Clock = std::chrono::steady_clock;

// A connection's socket for the library's request processing, with one
// addition: while a request's head is being read, every wait ends at the
// head's deadline, so a client that trickles its head cannot hold a thread.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::milliseconds waitLimit) : sock_(sock), waitLimit_(waitLimit) {}

  void StartHead(Clock::time_point deadline) { headDeadline_ = deadline; }
  void EndHead() { headDeadline_.reset(); }
  bool InHead() const { return headDeadline_.has_value(); }
  bool HasBufferedBytes() const { return from_ < to_; }

  // True once a byte is ready; false after `limit`, or when `stopping` says so.
  template <typename Stopping>
  bool WaitForRequest(std::chrono::milliseconds limit, const Stopping& stopping) const {
    const Clock::time_point end = Clock::now() + limit;
    while (!HasBufferedBytes()) {
      if (stopping()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      if (Poll(POLLIN, std::min(left, std::chrono::milliseconds(100)))) return true;
    }
    return true;
  }

  bool is_readable() const override { return HasBufferedBytes() || Wait(POLLIN); }
  bool is_writable() const override { return Wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    if (!HasBufferedBytes()) {
      if (!Wait(POLLIN)) return -1;
      const ssize_t n = Receive(buffer_.data(), buffer_.size());
      if (n <= 0) return n;
      from_ = 0;
      to_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, to_ - from_);
    std::copy_n(buffer_.data() + from_, n, ptr);
    from_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!Wait(POLLOUT)) return -1;
    for (;;) {
      const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t Receive(char* ptr, size_t size) const {
    for (;;) {
      const ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  // Within the wait limit, and within the head's deadline while there is one.
  bool Wait(short events) const {
    auto limit = waitLimit_;
    if (headDeadline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*headDeadline_ - Clock::now());
      limit = std::max(std::chrono::milliseconds(0), std::min(limit, left));
    }
    return Poll(events, limit);
  }

  bool Poll(short events, std::chrono::milliseconds limit) const {
    pollfd p{sock_, events, 0};
    for (;;) {
      const int r = ::poll(&p, 1, static_cast<int>(limit.count()));
      if (r >= 0) return r > 0;
      if (errno != EINTR) return false;
    }
  }

  template <typename Name>
  void Address(Name name, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (name(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto& a = reinterpret_cast<const sockaddr_in&>(address);
      if (inet_ntop(AF_INET, &a.sin_addr, text, sizeof text) != nullptr) ip = text;
      port = ntohs(a.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
      if (inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text) != nullptr) ip = text;
      port = ntohs(a.sin6_port);
    }
  }

  int sock_;
  std::chrono::milliseconds waitLimit_;
  std::optional<Clock::time_point> headDeadline_;
  std::array<char, 4096> buffer_{};
  size_t from_ = 0, to_ = 0;
};

// The library's server with what it does not offer as settings: a deadline
// for each request's head, and a listen backlog of our choosing. Each
// connection is served by the keep-alive loop below around the library's own
// request processing.
class HttpServer final : public httplib::Server {
 public:
  static constexpr std::chrono::milliseconds kWaitLimit{5000};  // any one read or write
  static constexpr std::chrono::milliseconds kKeepAliveIdle{5000};
  static constexpr size_t kKeepAliveRequests = 100;

  // The library listens with a backlog of 5; listening again resizes it.
  void WidenBacklog(int backlog) { ::listen(svr_sock_, backlog); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    bool ok = false;
    {
      ConnectionStream stream(sock, kWaitLimit);
      for (size_t left = kKeepAliveRequests; left > 0; --left) {
        if (!stream.WaitForRequest(kKeepAliveIdle, [this] { return svr_sock_ == INVALID_SOCKET; })) break;
        stream.StartHead(Clock::now() + SandboxServer::kHeadTimeLimit);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, [&stream](httplib::Request&) { stream.EndHead(); });
        // A head that never ended (too slow, or not a request) ends the connection.
        if (!ok || closed || stream.InHead()) break;
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
};

}  // namespace

struct SandboxServer::Impl {
  Impl(SandboxState& state, std::string ns)
      : serviceNamespace(std::move(ns)), endpoint(state, serviceNamespace) {
    AddReceivedRoute(server, state);
    server.set_payload_max_length(kMaxRequestBytes);
    // Enough threads that a few dozen slow clients leave room for others;
    // the head deadline frees those that never finish.
    server.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    // The library's default also sets SO_REUSEPORT, which would let a second
    // sandbox share a port that is already taken; keep only SO_REUSEADDR.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The limit above only answers once the body has been read or has timed
    // out; an announced length over it is refused at once.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      const std::string length = req.get_header_value("Content-Length");
      int64_t announced = 0;
      if (length.empty() || !TryParseInteger(length, 64, announced) ||
          announced <= static_cast<int64_t>(kMaxRequestBytes))
        return httplib::Server::HandlerResponse::Unhandled;
      res.status = 413;
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    });

    server.Get(std::string(kServicePath),
               [this](const httplib::Request& req, httplib::Response& res) {
                 const bool wantsDescription =
                     std::ranges::any_of(req.params, [](const auto& p) {
                       return EqualsIgnoreAsciiCase(p.first, "wsdl");
                     });
                 if (!wantsDescription) {
                   res.set_content("Tolumbra SMS sandbox: the service description is at " +
                                       std::string(kServicePath) + "?wsdl\n",
                                   "text/plain; charset=utf-8");
                   return;
                 }
                 res.set_content(ServiceDescription(serviceNamespace, EndpointFor(req)),
                                 std::string(kSoapContentType));
               });

    // The body is read here, not by the library, whose limit counts only an
    // announced length: a chunked body, or one that runs until the
    // connection closes, is counted as it arrives.
    server.Post(std::string(kServicePath),
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                  std::string body;
                  bool tooLarge = false;
                  const bool whole = read([&](const char* data, size_t length) {
                    if (length > kMaxRequestBytes - body.size()) {
                      tooLarge = true;
                      return false;
                    }
                    body.append(data, length);
                    return true;
                  });
                  if (!whole) {
                    res.status = tooLarge ? 413 : 400;
                    res.set_header("Connection", "close");
                    return;
                  }
                  SoapAnswer answer = endpoint.Answer(body, req.get_header_value("SOAPAction"));
                  res.status = answer.httpStatus;
                  res.set_content(std::move(answer.body), std::string(kSoapContentType));
                });

    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      std::string text = std::to_string(res.status);
      if (res.status == 404) text += " Not Found: the service is at " + std::string(kServicePath);
      if (res.status == 413)
        text += " Payload Too Large: request bodies are limited to " +
                std::to_string(kMaxRequestBytes) + " bytes";
      res.set_content(text + "\n", "text/plain; charset=utf-8");
    });

    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          res.status = 500;
          res.set_content(FaultDocument("soap:Server", "Internal error"),
                          std::string(kSoapContentType));
        });
  }

  std::string EndpointFor(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    if (!IsPlainAuthority(host)) host = fallbackAuthority;
    return "http://" + host + std::string(kServicePath);
  }

  std::string serviceNamespace;
  SoapEndpoint endpoint;
  HttpServer server;
  std::string fallbackAuthority;
  std::thread thread;
};

SandboxServer::SandboxServer(SandboxState& state, std::string serviceNamespace)
    : impl_(std::make_unique<Impl>(state, std::move(serviceNamespace))) {}

SandboxServer::~SandboxServer() { Stop(); }

int SandboxServer::Start(const std::string& bindAddress, int port) {
  if (impl_->thread.joinable()) throw Exception("The sandbox is already serving");
  HttpServer& server = impl_->server;
  if (port == 0) {
    port = server.bind_to_any_port(bindAddress);
    if (port < 0) throw Exception("Cannot listen on " + bindAddress + " (any port)");
  } else if (!server.bind_to_port(bindAddress, port)) {
    throw Exception("Cannot listen on " + bindAddress + ":" + std::to_string(port));
  }
  server.WidenBacklog(kListenBacklog);
  std::string host = bindAddress == "0.0.0.0" ? "127.0.0.1" : bindAddress == "::" ? "::1" : bindAddress;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  impl_->fallbackAuthority = host + ":" + std::to_string(port);
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // A stop before the accept loop has begun would be missed; wait for it.
  for (int i = 0; i < 5000 && !server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

void SandboxServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace tolumbra::sandbox
