/*
 * Sends GET and POST requests to a sandbox server over one reused connection and gathers each
 * answer into an HttpAnswer. Get and Post both end in Exchange, which builds the request from the
 * base URL, lets two handlers fill the answer, and turns an Exception into an empty result. Its
 * text is then kept for LastError. An HTTP error status still counts as an answer, so callers
 * check the status themselves.
 */
#pragma once

// A keep-alive HTTP client for the sandbox's tests, on the project's own
// client connection: the answer's status, content type and body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/http_connection.h"

namespace tolumbra::sandbox {

struct HttpAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
};

class SandboxClient final {
 public:
  // `host` as written in a URL: an IPv6 literal in brackets.
  explicit SandboxClient(int port, std::string scheme = "http", std::string caFile = {},
                         std::string host = "127.0.0.1")
      : base_(scheme + "://" + host + ":" + std::to_string(port)) {
    options_.stallTimeout = std::chrono::seconds(5);
    options_.totalTimeout = std::chrono::seconds(30);
    options_.proxy = "";
    options_.tls.caFile = std::move(caFile);
  }

  // Exchange passes options_ with each request, so a new limit holds from the next call on.
  void SetStallTimeout(std::chrono::milliseconds limit) { options_.stallTimeout = limit; }

  // Null when the exchange failed (refused, dropped, timed out).
  std::optional<HttpAnswer> Get(std::string_view path, std::vector<std::string> headerLines = {}) {
    return Exchange(http::Method::Get, path, {}, std::move(headerLines));
  }
  std::optional<HttpAnswer> Post(std::string_view path, std::string_view body,
                                 std::vector<std::string> headerLines = {}) {
    // Goes first, so the caller's own lines, such as SOAPAction, follow it.
    headerLines.insert(headerLines.begin(), "Content-Type: text/xml; charset=utf-8");
    return Exchange(http::Method::Post, path, body, std::move(headerLines));
  }

  // Not cleared by a later success, so it is meaningful just after a call that returned nothing.
  const std::string& LastError() const { return lastError_; }

 private:
  std::optional<HttpAnswer> Exchange(http::Method method, std::string_view path, std::string_view body,
                                     std::vector<std::string> headerLines) {
    HttpAnswer answer;
    http::Request request;
    request.method = method;
    request.url = base_ + std::string(path);
    request.headerLines = std::move(headerLines);
    request.body = body;
    // 16 shifted left by 20 is 16,777,216 bytes, or 16 MiB.
    request.maxSinglePost = size_t{16} << 20;
    http::ResponseHandlers handlers;
    // Both handlers write into the local answer by reference, so they must not run once this
    // function has returned.
    handlers.onHead = [&](http::ResponseHead& head) {
      answer.status = head.status;
      answer.contentType = head.contentType;
    };
    // The body may come in several pieces; appending keeps them in order.
    handlers.onBody = [&](std::string_view chunk) { answer.body.append(chunk); };
    try {
      connection_.Perform(request, options_, handlers);
    } catch (const Exception& e) {
      lastError_ = e.what();
      return std::nullopt;
    }
    return answer;
  }

  std::string base_;
  http::ConnectionOptions options_;
  http::Connection connection_;
  std::string lastError_;
};

}  // namespace tolumbra::sandbox
