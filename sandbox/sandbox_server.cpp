#include "sandbox/sandbox_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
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

}  // namespace

struct SandboxServer::Impl {
  Impl(SandboxState& state, std::string ns)
      : serviceNamespace(std::move(ns)), endpoint(state, serviceNamespace) {
    AddReceivedRoute(server, state);
    server.set_payload_max_length(kMaxRequestBytes);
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

    server.Post(std::string(kServicePath),
                [this](const httplib::Request& req, httplib::Response& res) {
                  SoapAnswer answer = endpoint.Answer(req.body, req.get_header_value("SOAPAction"));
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
  httplib::Server server;
  std::string fallbackAuthority;
  std::thread thread;
};

SandboxServer::SandboxServer(SandboxState& state, std::string serviceNamespace)
    : impl_(std::make_unique<Impl>(state, std::move(serviceNamespace))) {}

SandboxServer::~SandboxServer() { Stop(); }

int SandboxServer::Start(const std::string& bindAddress, int port) {
  if (impl_->thread.joinable()) throw Exception("The sandbox is already serving");
  httplib::Server& server = impl_->server;
  if (port == 0) {
    port = server.bind_to_any_port(bindAddress);
    if (port < 0) throw Exception("Cannot listen on " + bindAddress + " (any port)");
  } else if (!server.bind_to_port(bindAddress, port)) {
    throw Exception("Cannot listen on " + bindAddress + ":" + std::to_string(port));
  }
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
