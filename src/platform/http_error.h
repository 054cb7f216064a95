#pragma once

// A failure reported by the HTTP client itself (name resolution, connection,
// TLS verification, a transfer cut short). The message is the client's text
// for the error; callers word it for their own users.

#include "platform/exception.h"

namespace tolumbra::http {

class TransferError final : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tolumbra::http
