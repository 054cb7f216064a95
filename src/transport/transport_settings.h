#pragma once

// What the two transports of a proxy, the call's and the description
// loader's, take alike from the one who makes the proxy.

#include <chrono>
#include <cstddef>
#include <string>

namespace tolumbra {

class THTTPReqResp;

struct TransportSettings {
  // Zero keeps the transport's own limit for each.
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds sendTimeout{0};
  std::chrono::milliseconds receiveTimeout{0};
  std::chrono::milliseconds totalTimeout{0};
  size_t maxResponseSize = 0;

  std::string proxy, proxyBypass;  // empty proxy: the system's configuration
  std::string userName, password;
  std::string caFile;  // empty: the system's store
  bool ignoreInvalidCerts = false;
};

// Sets on `transport` what `settings` chooses; an empty or zero value leaves
// the transport's setting as it is. With `credentials` false, user name,
// password and proxy are left alone (the description loader takes them from
// the view, which the proxy's transport fills).
void ApplyTransportSettings(const TransportSettings& settings, THTTPReqResp& transport,
                            bool credentials);

}  // namespace tolumbra
