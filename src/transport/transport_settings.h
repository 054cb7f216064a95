#pragma once

// What the two transports of a proxy, the call's and the description
// loader's, take alike from the one who makes the proxy.

#include <string>

#include "transport/http_exchange.h"
#include "transport/transport_limits.h"

namespace tolumbra {

class THTTPReqResp;

struct TransportSettings {
  TransportLimits limits;

  std::string proxy, proxyBypass;  // empty proxy: the system's configuration
  std::string userName, password;
  std::string caFile;  // empty: the system's store
  bool ignoreInvalidCerts = false;
  HttpExchangeObserver onExchange;  // told of every exchange of either transport
};

// Sets on `transport` what `settings` chooses; an empty or zero value leaves
// the transport's setting as it is. With `credentials` false, user name,
// password and proxy are left alone (the description loader takes them from
// the view, which the proxy's transport fills).
void ApplyTransportSettings(const TransportSettings& settings, THTTPReqResp& transport,
                            bool credentials);

}  // namespace tolumbra
