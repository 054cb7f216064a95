#include "transport/http_req_resp.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/http_connection.h"
#include "platform/http_error.h"

namespace tolumbra {
namespace {

constexpr int kMaxGetRedirects = 5;
constexpr size_t kStatusTextRoom = 4095;
constexpr size_t kErrorTextRoom = 255;
// Room made at once for an announced body, so a description arriving in
// several pieces is not moved at each; a larger announcement grows as it comes.
constexpr int64_t kAnnouncedRoomLimit = int64_t{16} << 20;

// The boundary of a multipart/related answer: the text after the first
// "boundary=" up to the next ';' or the end.
std::string MimeBoundaryOf(const std::string& contentType) {
  if (!StartsWithIgnoringAsciiCase(contentType, "multipart/related")) return {};
  const size_t at = contentType.find("boundary=");
  if (at == std::string::npos) return {};
  const size_t from = at + 9;
  const size_t end = contentType.find(';', from);
  return contentType.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A POST answer of these types is refused whatever it holds.
bool IsRefusedContentType(const std::string& contentType) {
  return EqualsIgnoringAsciiCase(contentType, "text/plain") || EqualsIgnoringAsciiCase(contentType, "text/html");
}

// A header line ends at the first line break, so an action holding one (or
// any other control character but the tab) would let the description, which
// is outside input, write headers or a request of its own.
bool FitsInOneHeaderLine(std::string_view value) noexcept {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

// A limit that is set (greater than zero) replaces the HTTP client's own.
void SetIfGiven(std::chrono::milliseconds& limit, std::chrono::milliseconds given) {
  if (given > std::chrono::milliseconds::zero()) limit = given;
}

// Rebuilt from the parts: user name and password written into the address
// are not sent; UserName and Password are. Made in one piece.
std::string RequestUrl(const UrlParts& parts) {
  char port[8];
  const auto written = std::to_chars(port, port + sizeof port, parts.port);
  const std::string_view portText(port, static_cast<size_t>(written.ptr - port));
  std::string url;
  url.reserve(parts.scheme.size() + 4 + parts.host.size() + portText.size() + parts.target.size());
  url.append(parts.scheme).append("://").append(parts.host).append(1, ':').append(portText).append(parts.target);
  return url;
}

std::string HeaderLine(std::string_view head, std::string_view value, std::string_view tail) {
  std::string line;
  line.reserve(head.size() + value.size() + tail.size());
  line.append(head).append(value).append(tail);
  return line;
}

// The request line's target and the headers of a POST of `body` or of a GET.
http::Request RequestFor(const THTTPReqResp& t, http::Method method, std::string_view body) {
  http::Request req;
  req.method = method;
  req.url = RequestUrl(t.Parts());
  req.headerLines.reserve(2);
  if (method == http::Method::Get) {
    req.headerLines.push_back("Accept: */*");
    req.maxRedirects = kMaxGetRedirects;
    req.keepAlive = false;
    return req;
  }
  if (!t.Options.Has(InvokeOption::soNoSOAPActionHeader)) {
    if (!t.SoapAction().empty()) {
      req.headerLines.push_back(HeaderLine("SOAPAction: \"", t.SoapAction(), "\""));
    } else if (t.Options.Has(InvokeOption::soNoValueForEmptySOAPAction)) {
      req.headerLines.push_back("SOAPAction;");  // the client's form for a header without value
    } else {
      req.headerLines.push_back("SOAPAction: \"\"");
    }
  }
  req.headerLines.push_back(t.UseUTF8InHeader ? "Content-Type: text/xml; charset=\"utf-8\""
                                              : "Content-Type: text/xml");
  req.body = body;
  req.maxSinglePost =
      t.MaxSinglePostSize > 0 ? t.MaxSinglePostSize : THTTPReqResp::kMaxSinglePostSize;
  if (t.OnPostingData) req.onPiece = t.OnPostingData;
  return req;
}

// Agent, proxy, credentials, time limits, size limit and TLS from the settings.
http::ConnectionOptions ConnectionOptionsOf(const THTTPReqResp& t) {
  http::ConnectionOptions options;
  options.userAgent = t.Agent;
  options.proxy = t.Proxy();
  options.proxyBypass = t.ProxyByPass;
  options.userName = t.UserName();
  options.password = t.Password();
  SetIfGiven(options.connectTimeout, t.ConnectTimeout);
  SetIfGiven(options.stallTimeout, t.SendTimeout);
  SetIfGiven(options.stallTimeout, t.ReceiveTimeout);
  SetIfGiven(options.totalTimeout, t.TotalTimeout);
  options.maxResponseSize = t.MaxResponseSize;
  options.tls.caFile = t.CAFile;
  options.tls.ignoreInvalidCerts = t.Options.Has(InvokeOption::soIgnoreInvalidCerts);
  return options;
}

}  // namespace

THTTPReqResp::THTTPReqResp() : connection_(std::make_unique<http::Connection>()) {}

THTTPReqResp::~THTTPReqResp() = default;

void THTTPReqResp::SetURL(const std::string& url) {
  parts_ = url.empty() ? UrlParts{} : SplitUrl(url);
  url_ = url;
  urlSetDirectly_ = !url.empty();
  Close();  // even for the same address
}

void THTTPReqResp::PrepareEndpoint(const std::string& url) {
  parts_ = url.empty() ? UrlParts{} : SplitUrl(url);
  url_ = url;
}

void THTTPReqResp::SetUserName(std::string v) {
  userName_ = std::move(v);
  if (OnCredentialsChanged) OnCredentialsChanged(Credential::UserName, userName_);
}

void THTTPReqResp::SetPassword(std::string v) {
  password_ = std::move(v);
  if (OnCredentialsChanged) OnCredentialsChanged(Credential::Password, password_);
}

void THTTPReqResp::SetProxy(std::string v) {
  proxy_ = std::move(v);
  if (OnCredentialsChanged) OnCredentialsChanged(Credential::Proxy, proxy_);
}

bool THTTPReqResp::Connected() const noexcept { return connection_->IsOpen(); }

void THTTPReqResp::Close() noexcept { connection_->Close(); }

std::string THTTPReqResp::ActionAsHeader() const {
  if (soapAction_.empty() && !Options.Has(InvokeOption::soNoValueForEmptySOAPAction)) return "\"\"";
  return soapAction_;
}

void THTTPReqResp::Execute(std::string_view request, std::string& response) {
  Exchange(http::Method::Post, request, response);
}

void THTTPReqResp::Execute(std::string_view request, const BodySink& sink) {
  Exchange(http::Method::Post, request, sink, nullptr);
}

void THTTPReqResp::FailTimedOut() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  throw ESOAPHTTPException("Operation timed out after " + std::to_string(elapsed.count()) + " milliseconds with " +
                           std::to_string(received_) + " bytes received - URL:" + url_ +
                           " - SOAPAction:" + ActionAsHeader());
}

void THTTPReqResp::Get(std::string& response) {
  if (url_.empty()) throw ESOAPHTTPException("No URL was specified for 'GET'");
  // A GET never leaves its connection for reuse.
  struct CloseAfter {
    THTTPReqResp& t;
    ~CloseAfter() { t.Close(); }
  } closeAfter{*this};
  Exchange(http::Method::Get, {}, response);
}

void THTTPReqResp::Exchange(http::Method method, std::string_view body, std::string& response) {
  const size_t kept = response.size();
  try {
    Exchange(method, body, [&response](std::string_view chunk) { response.append(chunk); }, &response);
  } catch (...) {
    response.resize(kept);
    throw;
  }
}

void THTTPReqResp::Exchange(http::Method method, std::string_view body, const BodySink& sink,
                            std::string* response) {
  const bool post = method == http::Method::Post;
  contentType_.clear();
  mimeBoundary_.clear();
  requestSent_ = false;
  received_ = 0;
  const http::Request req = RequestFor(*this, method, body);
  const http::ConnectionOptions options = ConnectionOptionsOf(*this);
  start_ = std::chrono::steady_clock::now();
  deadline_ = start_ + options.totalTimeout;

  // A POST answer refused for its content type is refused once it has come;
  // nothing in it is read.
  bool refusedType = false;
  http::ResponseHandlers handlers;
  handlers.onHead = [this, response, post, &refusedType](http::ResponseHead& head) {
    if (head.status >= 300 && head.status != 500) {
      // A text longer than its room cannot be read, and reads as empty.
      const std::string& text = head.statusText.size() > kStatusTextRoom ? std::string() : head.statusText;
      throw ESOAPHTTPException(text + " (" +
                                   std::to_string(head.status) + ") - '" + url_ + "'",
                               head.status);
    }
    contentType_ = std::move(head.contentType);
    mimeBoundary_ = MimeBoundaryOf(contentType_);
    refusedType = post && IsRefusedContentType(contentType_);
    if (response && head.contentLength > 0) {
      const int64_t room = std::min(head.contentLength, kAnnouncedRoomLimit);
      if (static_cast<uint64_t>(room) <= MaxResponseSize) response->reserve(response->size() + static_cast<size_t>(room));
    }
  };
  // With an exchange observer the answer's body is kept for it as it came;
  // the reader still gets it piece by piece.
  std::string observedBody;
  handlers.onBody = [this, &sink, &refusedType, &observedBody](std::string_view chunk) {
    received_ += chunk.size();
    if (OnExchange) observedBody.append(chunk);
    if (!refusedType) sink(chunk);
    if (OnReceivingData) OnReceivingData(chunk.size(), chunk.size());
  };

  http::ExchangeTrace trace;
  if (OnExchange) handlers.trace = &trace;
  const auto tell = [&](std::exception_ptr failure) {
    if (OnExchange)
      OnExchange({post ? "POST" : "GET", url_, trace.requestHead, body, trace.responseHead,
                  observedBody, trace.elapsed, std::move(failure)});
  };
  try {
    if (post && !Options.Has(InvokeOption::soNoSOAPActionHeader) && !FitsInOneHeaderLine(soapAction_)) {
      throw ESOAPHTTPException("Invalid SOAPAction header value: it holds a control character");
    }
    if (post && OnBeforePost) OnBeforePost(*this);
    struct NoteSent {
      THTTPReqResp& t;
      ~NoteSent() { t.requestSent_ = t.connection_->RequestSent(); }
    } noteSent{*this};
    connection_->Perform(req, options, handlers);
    if (post) {
      if (IsRefusedContentType(contentType_)) {
        throw ESOAPHTTPException("Received content of invalid Content-Type setting: " + contentType_ +
                                 " - SOAP expects \"text/xml\"");
      }
    }
    tell(nullptr);
  } catch (const http::TransferError& e) {
    Close();
    ESOAPHTTPException failure(e.Message().substr(0, kErrorTextRoom) + " - URL:" + url_ +
                               " - SOAPAction:" + ActionAsHeader());
    if (e.NoConnection()) failure.SetNoConnectionTo(url_);
    tell(std::make_exception_ptr(failure));
    throw failure;
  } catch (...) {
    Close();
    tell(std::current_exception());
    throw;
  }
}

}  // namespace tolumbra
