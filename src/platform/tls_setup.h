#pragma once

// Applies TlsOptions to an easy handle. Internal to the platform layer.

#include <curl/curl.h>

#include <string>

#include "platform/tls_options.h"

namespace tolumbra::http {

// Keeps what the handle's TLS callback reads while a transfer runs.
struct TlsContext {
  TlsOptions options;
  std::string host;  // the host the transfer connects to, for the name check
};

// `context` must outlive the transfer.
void ApplyTls(CURL* handle, const TlsContext& context);

}  // namespace tolumbra::http
