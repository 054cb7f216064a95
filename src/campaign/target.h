#pragma once

// Where a campaign sends: recorded in the journal by the start, used by every
// later run, changed only on the operator's word.

#include <string>

namespace tolumbra::campaign {

struct Target {
  bool direct = false;  // posts to `endpoint`; otherwise reads the description at `description`
  std::string serviceUrl, serviceNamespace, endpoint, description, service, port;

  // What the calls go to first: the endpoint, or the description's location.
  const std::string& Address() const noexcept { return direct ? endpoint : description; }
  bool operator==(const Target&) const = default;
};

}  // namespace tolumbra::campaign
