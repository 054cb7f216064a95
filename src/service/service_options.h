#pragma once

// Everything a run may choose about the service it calls and how: one value,
// handed to the factory, which gives it to the proxy's transport and to the
// description loader's alike. Empty texts and zero limits keep the build's
// defaults (Settings) and the transports' own limits.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "transport/http_exchange.h"
#include "transport/transport_limits.h"

namespace tolumbra {

// Time limits (std::chrono durations) and the size limit of an answer or a
// description; zero keeps the transports' own.
using ServiceLimits = TransportLimits;
using ServiceExchange = HttpExchange;

struct ServiceOptions {
  // Scheme, host and optional port of the service; empty: the build's. The
  // default description location and endpoint are made from it.
  std::string serviceUrl;
  // Description mode reads the description here; empty: the service URL's.
  std::string wsdlLocation;
  // Non-empty: direct mode, posting here; no description is read.
  std::string endpoint;
  // The description's service and port; not given: "v1" and "v1Soap". An
  // empty name given leaves the choice to the description (its one service,
  // its one SOAP port).
  std::optional<std::string> service, port;
  // The namespace of the requests' elements and of the default SOAP actions
  // where the description names none (direct mode: always); empty: the build's.
  std::string serviceNamespace;

  ServiceLimits limits;

  // Proxy server list; empty: the system's configuration.
  std::string proxy;
  std::string proxyBypass;  // used only with a proxy

  // The server's HTTP authentication.
  std::string userName, password;

  // PEM file of the certificate authorities to trust over https; empty: the
  // system's store.
  std::string caFile;
  // Accept a certificate whose host name or validity period does not match.
  bool ignoreInvalidCerts = false;

  // Told each request (as wide text, a copy: changes are not sent) and each
  // answer (before it is read) with the operation's name.
  std::function<void(std::string_view operation, std::u16string& request)> onRequest;
  std::function<void(std::string_view operation, std::string& response)> onResponse;

  // Told of each HTTP exchange of the calls and of the description's
  // loading as it ends: method, URL, heads as on the wire, bodies, time.
  std::function<void(const ServiceExchange&)> onExchange;

  bool DirectMode() const noexcept { return !endpoint.empty(); }
};

}  // namespace tolumbra
