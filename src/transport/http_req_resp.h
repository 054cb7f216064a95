#pragma once

// The HTTP transport of a proxy (and of the description loader): posts one
// SOAP request and brings back the body of the answer, or fetches a document
// with a GET. One transport owns one connection.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http_connection.h"
#include "transport/credential.h"
#include "transport/http_exchange.h"
#include "transport/invoke_options.h"
#include "transport/url_split.h"

namespace tolumbra {

namespace http {
class Connection;  // platform layer over the HTTP client (src/platform/)
enum class Method;
}

class THTTPReqResp final {
 public:
  static constexpr std::string_view kDefaultAgent = "Tolumbra SOAP 1.2";
  static constexpr size_t kMaxSinglePostSize = http::kPostPieceSize;
  static constexpr size_t kDefaultMaxResponseSize = http::kDefaultMaxResponseSize;

  THTTPReqResp();
  ~THTTPReqResp();  // closes the connection
  THTTPReqResp(const THTTPReqResp&) = delete;
  THTTPReqResp& operator=(const THTTPReqResp&) = delete;

  // Endpoint set directly: split at once (fails for a non-http(s) address),
  // marks direct mode for a non-empty address, closes any open connection.
  void SetURL(const std::string& url);
  const std::string& URL() const noexcept { return url_; }
  bool URLSetDirectly() const noexcept { return urlSetDirectly_; }
  const UrlParts& Parts() const noexcept { return parts_; }

  // Endpoint settled from the description for one call: split like URL, but an
  // open connection stays open.
  void PrepareEndpoint(const std::string& url);

  void SetSoapAction(std::string action) { soapAction_ = std::move(action); }
  const std::string& SoapAction() const noexcept { return soapAction_; }

  std::string Agent{kDefaultAgent};
  std::string ProxyByPass;
  bool UseUTF8InHeader = false;
  InvokeOptions Options{InvokeOption::soAutoCheckAccessPointViaUDDI};
  size_t MaxSinglePostSize = kMaxSinglePostSize;
  // Zero keeps the HTTP client's own limit, which is finite
  // (http::ConnectionOptions). Receiving, or else sending, bounds how long
  // the exchange may go without progress.
  std::chrono::milliseconds ConnectTimeout{0};
  std::chrono::milliseconds SendTimeout{0};
  std::chrono::milliseconds ReceiveTimeout{0};
  // The whole exchange, however slowly the answer trickles; zero keeps the
  // HTTP client's own.
  std::chrono::milliseconds TotalTimeout{0};
  // Bytes: an answer whose body is announced or grows larger fails at once.
  // The description loader holds files to it as well.
  size_t MaxResponseSize = kDefaultMaxResponseSize;
  // PEM file of the certificate authorities to trust over https; empty means
  // the system's store. Tests point it at an authority they made.
  std::string CAFile;

  void SetUserName(std::string v);
  void SetPassword(std::string v);
  void SetProxy(std::string v);
  const std::string& UserName() const noexcept { return userName_; }
  const std::string& Password() const noexcept { return password_; }
  const std::string& Proxy() const noexcept { return proxy_; }
  // Told which of UserName, Password and Proxy was set, and to what (the
  // proxy copies it to its description view).
  std::function<void(Credential which, const std::string& value)> OnCredentialsChanged;

  std::function<void(THTTPReqResp&)> OnBeforePost;
  std::function<void(size_t sent, size_t total)> OnPostingData;
  std::function<void(size_t asked, size_t read)> OnReceivingData;
  // Told of each exchange, POST or GET, as it ends.
  HttpExchangeObserver OnExchange;

  // Takes the answer's body piece by piece as it arrives, after its status
  // was accepted; ContentType and MimeBoundary are known by its first piece.
  using BodySink = std::function<void(std::string_view piece)>;

  // POST of `request` to the endpoint; the body of the answer is appended to
  // `response`. Any failure closes the connection.
  void Execute(std::string_view request, std::string& response);
  // The same, handing the body to `sink` as it arrives; a body that will be
  // refused for its content type is not handed over.
  void Execute(std::string_view request, const BodySink& sink);

  // When the time limit of the last exchange (TotalTimeout, or the HTTP
  // client's own) passes, counted from its start: reading the answer is
  // bounded by it too.
  std::chrono::steady_clock::time_point Deadline() const noexcept { return deadline_; }
  // The error of an exchange whose time limit passed while its answer was
  // read, in the words of a transfer that timed out.
  [[noreturn]] void FailTimedOut() const;
  // GET of URL; the body is appended to `response`. The connection is closed
  // afterwards, whether it succeeded or failed.
  void Get(std::string& response);

  bool Connected() const noexcept;
  void Close() noexcept;

  // Whether any byte of the last request (POST or GET) left for the server.
  // False when the exchange failed before that (refused connection,
  // unresolvable host, refused address): then the service cannot have acted.
  bool RequestSent() const noexcept { return requestSent_; }
  // Called by the pipeline when a call starts, so a call that fails before
  // its exchange does not report the previous call's request as sent.
  void ForgetRequestSent() noexcept { requestSent_ = false; }

  // From the last answer.
  const std::string& ContentType() const noexcept { return contentType_; }
  const std::string& MimeBoundary() const noexcept { return mimeBoundary_; }

 private:
  std::string url_;
  bool urlSetDirectly_ = false;
  UrlParts parts_;
  std::string soapAction_;
  std::string userName_, password_, proxy_;
  std::string contentType_, mimeBoundary_;
  bool requestSent_ = false;
  std::unique_ptr<http::Connection> connection_;

  std::chrono::steady_clock::time_point start_{}, deadline_{};
  size_t received_ = 0;

  void Exchange(http::Method method, std::string_view body, std::string& response);
  void Exchange(http::Method method, std::string_view body, const BodySink& sink, std::string* response);
  std::string ActionAsHeader() const;
};

}  // namespace tolumbra
