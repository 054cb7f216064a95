#include "sandbox/sandbox_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "contract/service_status.h"
#include "platform/exception.h"
#include "platform/file_read.h"
#include "platform/integer_text.h"
#include "sandbox/host_check.h"
#include "sandbox/received_route.h"
#include "sandbox/service_description.h"
#include "sandbox/soap_endpoint.h"

namespace tolumbra::sandbox {

namespace {

constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// An IP literal as the system writes it; an IPv4-mapped IPv6 address as the
// IPv4 one it stands for.
// A listening TCP socket bound to `address`; fails with ListenError saying
// why the system refused.
int ListenOn(const sockaddr_storage& address, socklen_t length, bool v6Only, const std::string& where) {
  const auto fail = [&](int error) {
    throw ListenError("Cannot listen on " + where + ": " + std::generic_category().message(error));
  };
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail(errno);
  const int on = 1;
  // As servers do, so that a restart need not wait for old connections.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (address.ss_family == AF_INET6) {
    const int only = v6Only ? 1 : 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd, static_cast<int>(SandboxServer::kListenBacklog)) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  return fd;
}

std::string NumericAddress(const sockaddr* address, socklen_t length) {
  char text[NI_MAXHOST] = {};
  if (address == nullptr ||
      getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  std::string_view ip = text;
  if (ip.starts_with("::ffff:") && ip.find('.') != std::string_view::npos) ip.remove_prefix(7);
  return std::string(ip);
}

// A device such as /dev/zero would be read until memory ran out, so only a
// regular file within the bound is read.
std::string ReadTlsFile(const std::string& path, std::string_view what) {
  try {
    return ReadRegularFile(path, SandboxServer::kMaxTlsFileBytes);
  } catch (const FileReadError& e) {
    throw Exception("Cannot read the TLS " + std::string(what) + " " + path + ": " + e.what());
  }
}

enum class Route { ServiceText, Description, Received, Soap };

// The state of one request between the library's calls.
struct Exchange {
  Route route = Route::Soap;
  std::string body;
  bool answered = false;  // an answer is queued: whatever else arrives is dropped
  bool tooLarge = false;  // the body passed the limit; the rest is dropped
  // Made, and held back while the connection waits out the latency.
  std::optional<SoapAnswer> delayed;
};

// Resumes suspended connections when their time comes, on a thread of its
// own: a serving thread never sleeps, so a latency costs no throughput.
class Delays final {
 public:
  using Clock = std::chrono::steady_clock;
  ~Delays() { Flush(); }

  void Open() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  // Suspends the connection, from its request's handler, until `at`; false
  // once the server is stopping: then it is answered at once.
  bool Suspend(MHD_Connection* connection, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    MHD_suspend_connection(connection);
    due_.emplace_back(at, connection);  // one latency for all: in time order
    wake_.notify_one();
    return true;
  }

  // Resumes every waiting connection now, suspends no more and ends the
  // thread.
  void Flush() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (due_.empty()) {
        if (stopping_) return;
        wake_.wait(lock);
        continue;
      }
      if (!stopping_ && Clock::now() < due_.front().first) {
        wake_.wait_until(lock, due_.front().first);
        continue;
      }
      MHD_Connection* connection = due_.front().second;
      due_.pop_front();
      MHD_resume_connection(connection);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Clock::time_point, MHD_Connection*>> due_;
  bool stopping_ = false;
  std::thread thread_;
};

MHD_Result QueueAnswer(MHD_Connection* connection, unsigned status, std::string_view body,
                       std::string_view contentType, bool close = false) {
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(contentType).c_str());
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

std::string TooLargeText() {
  return "413 Payload Too Large: request bodies are limited to " +
         std::to_string(SandboxServer::kMaxRequestBytes) + " bytes\n";
}

}  // namespace

struct SandboxServer::Impl {
  Impl(SandboxState& s, std::string ns)
      : state(s), serviceNamespace(std::move(ns)), endpoint(state, serviceNamespace) {}

  // The address this connection reached, from its own socket: with a
  // wildcard bind it is the interface the peer chose, never a header.
  ListenAddress LocalAddress(MHD_Connection* connection) const {
    ListenAddress address{boundIp, port, https};
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (info != nullptr && getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      std::string ip = NumericAddress(reinterpret_cast<sockaddr*>(&local), length);
      if (!ip.empty()) address.ip = std::move(ip);
    }
    return address;
  }

  static std::string PeerAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return {};
    const socklen_t length = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    return NumericAddress(info->client_addr, length);
  }

  static bool WantsDescription(MHD_Connection* connection) {
    bool found = false;
    MHD_get_connection_values(
        connection, MHD_GET_ARGUMENT_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char*) -> MHD_Result {
          if (key != nullptr && EqualsIgnoreAsciiCase(key, "wsdl")) {
            *static_cast<bool*>(cls) = true;
            return MHD_NO;  // found: stop looking
          }
          return MHD_YES;
        },
        &found);
    return found;
  }

  // What the head alone decides: a refusal is queued before the body is
  // read (and ends the connection); anything else is answered after it.
  MHD_Result Begin(MHD_Connection* connection, std::string_view path, std::string_view method,
                   std::string_view version, Exchange& exchange) {
    const ListenAddress local = LocalAddress(connection);
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    const bool hostRequired = version != MHD_HTTP_VERSION_1_0;
    if (host != nullptr ? !HostNamesAddress(host, local) : hostRequired) {
      exchange.answered = true;
      return QueueAnswer(connection, MHD_HTTP_MISDIRECTED_REQUEST,
                         "421 Misdirected Request: the Host header must name this sandbox, " + Authority(local) +
                             " or localhost:" + std::to_string(local.port) + "\n",
                         kTextContentType, true);
    }
    const bool get = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
    if (get && path == kServicePath)
      exchange.route = WantsDescription(connection) ? Route::Description : Route::ServiceText;
    else if (get && path == kReceivedPath)
      exchange.route = Route::Received;
    else if (method == MHD_HTTP_METHOD_POST && path == kServicePath)
      exchange.route = Route::Soap;
    else {
      exchange.answered = true;
      return QueueAnswer(connection, MHD_HTTP_NOT_FOUND,
                         "404 Not Found: the service is at " + std::string(kServicePath) + "\n", kTextContentType,
                         true);
    }
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    int64_t announced = 0;
    if (length != nullptr && TryParseInteger(length, 64, announced) &&
        announced > static_cast<int64_t>(kMaxRequestBytes)) {
      exchange.answered = true;
      return QueueAnswer(connection, kHttpContentTooLarge, TooLargeText(), kTextContentType, true);
    }
    return MHD_YES;
  }

  // The whole request has arrived.
  MHD_Result Finish(MHD_Connection* connection, Exchange& exchange) {
    switch (exchange.route) {
      case Route::ServiceText:
        return QueueAnswer(connection, MHD_HTTP_OK,
                           "Tolumbra SMS sandbox: the service description is at " + std::string(kServicePath) +
                               kDescriptionQuery + "\n",
                           kTextContentType);
      case Route::Description: {
        const std::string scheme = https ? "https://" : "http://";
        return QueueAnswer(
            connection, MHD_HTTP_OK,
            ServiceDescription(serviceNamespace, scheme + Authority(LocalAddress(connection)) + std::string(kServicePath)),
            kSoapContentType);
      }
      case Route::Received: {
        const PlainAnswer answer = ReceivedAnswer(state, PeerAddress(connection));
        return QueueAnswer(connection, static_cast<unsigned>(answer.httpStatus), answer.body, kTextContentType);
      }
      case Route::Soap: break;
    }
    const char* action = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "SOAPAction");
    SoapAnswer answer = endpoint.Answer(exchange.body, action != nullptr ? action : "");
    exchange.body = std::string();
    if (latency.count() > 0) {
      exchange.delayed = std::move(answer);
      if (delays.Suspend(connection, Delays::Clock::now() + latency)) return MHD_YES;
      answer = std::move(*exchange.delayed);
      exchange.delayed.reset();
    }
    return QueueAnswer(connection, static_cast<unsigned>(answer.httpStatus), answer.body, kSoapContentType);
  }

  MHD_Result Handle(MHD_Connection* connection, const char* url, const char* method,
                    const char* version, const char* data, size_t* size, void** context) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) {
      exchange = new Exchange;
      *context = exchange;
      return Begin(connection, url, method, version, *exchange);
    }
    if (*size > 0) {
      // Counted as it arrives, chunked or not. Past the limit the rest is read
      // and dropped: the library takes an answer only before the body or
      // after its end, and dropping the connection instead would not say why.
      if (!exchange->answered && *size > kMaxRequestBytes - exchange->body.size()) {
        exchange->tooLarge = true;
        exchange->body = std::string();
      }
      if (!exchange->answered && !exchange->tooLarge) exchange->body.append(data, *size);
      *size = 0;
      return MHD_YES;
    }
    if (exchange->delayed) {
      // Resumed: the latency is over.
      const SoapAnswer answer = std::move(*exchange->delayed);
      exchange->delayed.reset();
      return QueueAnswer(connection, static_cast<unsigned>(answer.httpStatus), answer.body, kSoapContentType);
    }
    if (exchange->answered) return MHD_YES;
    exchange->answered = true;
    if (exchange->tooLarge)
      return QueueAnswer(connection, kHttpContentTooLarge, TooLargeText(), kTextContentType, true);
    return Finish(connection, *exchange);
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* data, size_t* size, void** context) {
    try {
      return static_cast<Impl*>(cls)->Handle(connection, url, method, version, data, size, context);
    } catch (...) {
      // Nothing may unwind into the library. A fault answers when an answer
      // can still be queued; otherwise the connection is closed.
      if (auto* exchange = static_cast<Exchange*>(*context); exchange != nullptr) exchange->answered = true;
      *size = 0;
      try {
        return QueueAnswer(connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                           FaultDocument("soap:Server", "Internal error"), kSoapContentType, true);
      } catch (...) {
        return MHD_NO;
      }
    }
  }

  // Counts the connections open across all serving threads, for Stop.
  static void OnConnection(void* cls, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
    auto& open = static_cast<Impl*>(cls)->openConnections;
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
      open.fetch_add(1);
    else if (code == MHD_CONNECTION_NOTIFY_CLOSED)
      open.fetch_sub(1);
  }

  static void OnCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*context);
    *context = nullptr;
  }

  // The library's messages while starting say why it could not; later ones
  // (a peer's broken TLS, a dropped connection) are not the operator's to read.
  static void OnLog(void* cls, const char* format, va_list args) {
    auto* impl = static_cast<Impl*>(cls);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard lock(impl->logMutex);
    if (impl->starting && impl->startMessage.empty()) {
      impl->startMessage = text;
      while (!impl->startMessage.empty() && std::isspace(static_cast<unsigned char>(impl->startMessage.back())))
        impl->startMessage.pop_back();
    }
  }

  SandboxState& state;
  std::string serviceNamespace;
  SoapEndpoint endpoint;
  std::string boundIp;
  int port = 0;
  bool https = false;
  std::string tlsCert, tlsKey;
  std::mutex logMutex;
  bool starting = false;
  std::string startMessage;
  MHD_Daemon* daemon = nullptr;
  std::atomic<unsigned> openConnections{0};
  std::chrono::milliseconds latency{0};
  Delays delays;
};

SandboxServer::SandboxServer(SandboxState& state, std::string serviceNamespace)
    : impl_(std::make_unique<Impl>(state, std::move(serviceNamespace))) {}

SandboxServer::~SandboxServer() { Stop(); }

void SandboxServer::SetLatency(std::chrono::milliseconds latency) { impl_->latency = latency; }

int SandboxServer::Start(const std::string& bindAddress, int port, const TlsFiles& tls) {
  Impl& impl = *impl_;
  if (impl.daemon != nullptr) throw Exception("The sandbox is already serving");
  const std::string where = bindAddress + ":" + (port == 0 ? std::string("(any port)") : std::to_string(port));

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(bindAddress.c_str(), nullptr, &hints, &found); rc != 0)
    throw ListenError("Cannot listen on " + where + ": " + gai_strerror(rc));
  sockaddr_storage address{};
  std::copy_n(reinterpret_cast<const char*>(found->ai_addr), std::min<size_t>(found->ai_addrlen, sizeof address),
              reinterpret_cast<char*>(&address));
  const socklen_t addressLength = found->ai_addrlen;
  freeaddrinfo(found);
  // The channel lets Stop quiesce the daemon before stopping it. poll, not
  // epoll: with epoll and a thread pool, quiescing races the serving threads
  // over the listening socket's place in the epoll set and aborts the process.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (impl.latency.count() > 0) flags |= MHD_ALLOW_SUSPEND_RESUME;
  bool v6Only = false;
  if (address.ss_family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    // The unspecified address takes IPv4 peers too, as it does for any server.
    const bool any = std::all_of(v6.sin6_addr.s6_addr, v6.sin6_addr.s6_addr + 16, [](auto b) { return b == 0; });
    flags |= MHD_USE_IPv6;
    v6Only = !any;
  } else {
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(static_cast<uint16_t>(port));
  }
  impl.boundIp = NumericAddress(reinterpret_cast<sockaddr*>(&address), addressLength);
  // The listening socket is bound here, not by the library, so that a bind
  // that fails says why by its errno.
  const int listening = ListenOn(address, addressLength, v6Only, where);
  // Until the library has taken it, the socket is ours to close.
  struct SocketGuard {
    int fd;
    ~SocketGuard() {
      if (fd >= 0) close(fd);
    }
  } guard{listening};

  impl.delays.Open();
  impl.https = !tls.certFile.empty() || !tls.keyFile.empty();
  if (impl.https) {
    if (tls.certFile.empty() || tls.keyFile.empty())
      throw Exception("https needs both a certificate file and a key file");
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
      throw Exception("This build of libmicrohttpd cannot serve https");
    impl.tlsCert = ReadTlsFile(tls.certFile, "certificate");
    impl.tlsKey = ReadTlsFile(tls.keyFile, "key");
    flags |= MHD_USE_TLS;
  }

  // Each connection holds a descriptor: stay below the process's limit, with
  // room for the listening socket, the threads' own and the program's files.
  rlimit files{};
  unsigned limit = kConnectionLimit;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    limit = static_cast<unsigned>(std::clamp<rlim_t>(files.rlim_cur > 128 ? files.rlim_cur - 64 : 64, 64, limit));
  const unsigned peerLimit = std::max(1u, std::min(kPeerConnectionLimit, limit / 4 * 3));

  using Logger = void (*)(void*, const char*, va_list);
  using Completed = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  using Connected = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(static_cast<Logger>(&Impl::OnLog)), &impl},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(static_cast<Completed>(&Impl::OnCompleted)),
       nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(static_cast<Connected>(&Impl::OnConnection)),
       &impl},
      {MHD_OPTION_LISTEN_SOCKET, listening, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, kServingThreads, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, limit, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, peerLimit, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(kIdleTimeLimit.count()), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemoryLimit), nullptr},
  };
  if (impl.https) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, impl.tlsCert.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, impl.tlsKey.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});

  {
    std::lock_guard lock(impl.logMutex);
    impl.starting = true;
    impl.startMessage.clear();
  }
  impl.daemon = MHD_start_daemon(flags, static_cast<uint16_t>(port), nullptr, nullptr, &Impl::OnRequest, &impl,
                                 MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  // The library owns the socket from here on, whether it started or not
  // (a failed start closes it); Stop closes it once quiesced.
  guard.fd = -1;
  // The library has made its credentials from the key (or failed to); keep
  // no copy of it.
  std::fill(impl.tlsKey.begin(), impl.tlsKey.end(), '\0');
  impl.tlsKey.clear();
  impl.tlsKey.shrink_to_fit();
  std::string message;
  {
    std::lock_guard lock(impl.logMutex);
    impl.starting = false;
    message = impl.startMessage;
  }
  if (impl.daemon == nullptr) {
    const std::string reason = message.empty() ? "" : ": " + message;
    if (impl.https) throw Exception("Cannot serve https on " + where + reason);
    throw ListenError("Cannot listen on " + where + reason);
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
  impl.port = info != nullptr ? info->port : port;
  return impl.port;
}

void SandboxServer::Stop() {
  MHD_Daemon* const daemon = impl_->daemon;
  if (daemon == nullptr) return;
  impl_->daemon = nullptr;
  // A serving thread that is still answering a request the library refused
  // by itself (malformed framing, its own 400) crashes when the stop meets
  // that answer. So no new connection is taken, and the stop waits, boundedly,
  // for the open ones (as the connection notices count them) to end; one
  // still open after that is idle, waiting for its peer, and is just closed.
  const MHD_socket listening = MHD_quiesce_daemon(daemon);
  // Calls still waiting out the latency are answered now; the library stops
  // no suspended connection.
  impl_->delays.Flush();
  const auto deadline = std::chrono::steady_clock::now() + kStopDrainLimit;
  do std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (impl_->openConnections.load() != 0 && std::chrono::steady_clock::now() < deadline);
  MHD_stop_daemon(daemon);
  // A quiesced listening socket is ours to close, and only once the
  // library's threads are gone.
  if (listening != MHD_INVALID_SOCKET) close(listening);
}

}  // namespace tolumbra::sandbox
