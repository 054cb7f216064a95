#pragma once

// A failure reported by the HTTP client itself (name resolution, connection,
// TLS verification, a transfer cut short). The message is the client's text
// for the error; callers word it for their own users.

#include "platform/exception.h"

namespace tolumbra::http {

class TransferError final : public Exception {
 public:
  // `noConnection`: no connection to the server or proxy could be made (the
  // name did not resolve, the connection was refused or had no route).
  explicit TransferError(std::string message, bool noConnection = false)
      : Exception(std::move(message), noConnection ? ErrorKind::kNoConnection : ErrorKind::kHttp) {}
  bool NoConnection() const noexcept { return Kind() == ErrorKind::kNoConnection; }
};

// Whether an answer with this status says the server refused the request
// before acting on it: too large (413), its target too long (414), its
// header fields too large (431), or too many requests (429).
constexpr bool HttpStatusMeansNotProcessed(int status) noexcept {
  return status == 413 || status == 414 || status == 429 || status == 431;
}

}  // namespace tolumbra::http
