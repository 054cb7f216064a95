#pragma once

// The parts of an http or https address, as the transport uses them.

#include <cstdint>
#include <string>

namespace tolumbra {

struct UrlParts {
  std::string scheme;  // "http" or "https"
  std::string host;
  uint16_t port = 0;
  std::string target;  // path and query, "/" at least
};

// Splits an http or https address; fails with ESOAPHTTPException
// "Invalid url '%s' - only supports 'http' and 'https' schemes".
UrlParts SplitUrl(const std::string& url);

}  // namespace tolumbra
