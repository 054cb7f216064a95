#pragma once

// Where a campaign sends: recorded in the journal by the start, used by every
// later run, changed only on the operator's word.

#include <optional>
#include <string>

#include "service/service_options.h"

namespace tolumbra::campaign {

struct Target {
  bool direct = false;  // posts to `endpoint`; otherwise reads the description at `description`
  std::string serviceUrl, serviceNamespace, endpoint, description, service, port;

  // What the calls go to first: the endpoint, or the description's location.
  const std::string& Address() const noexcept { return direct ? endpoint : description; }
  bool operator==(const Target&) const = default;
};

// What a run names of a target; nullopt where it names nothing. An empty
// service or port given is kept: the description's own then serves.
struct TargetChoice {
  std::optional<std::string> serviceUrl, endpoint, wsdl, serviceNamespace, service, port;
  bool Any() const noexcept {
    return serviceUrl || endpoint || wsdl || serviceNamespace || service || port;
  }
};

// The target `choice` names, the build's settings where it names nothing.
Target TargetOf(const TargetChoice& choice);

// Fails with Exception, naming both, when `choice` names something other
// than the recorded target.
void CheckSameTarget(const TargetChoice& choice, const Target& recorded, const std::string& journal);

// The recorded target moved to the service at `url`: the description or the
// endpoint at their usual places there, unless `choice` names them; its
// namespace, service and port where named.
Target Retargeted(const Target& recorded, const std::string& url, const TargetChoice& choice);

// `connection` (limits, proxy, certificates, hooks) sending to `target`.
ServiceOptions ServiceOptionsFor(const Target& target, ServiceOptions connection);

}  // namespace tolumbra::campaign
