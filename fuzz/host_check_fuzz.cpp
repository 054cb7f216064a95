// The Host check. Whatever it accepts names the address or localhost in a
// plain form (no user part, path, blank or percent sign can slip through)
// and ends in the address's own port.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox/host_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolumbra::sandbox;
  const std::string host(reinterpret_cast<const char*>(data), size);
  const ListenAddress addresses[] = {{"127.0.0.1", 8731, false}, {"::1", 8731, false}, {"192.0.2.7", 443, true}};
  for (const ListenAddress& address : addresses) {
    if (!HostNamesAddress(host, address)) continue;
    const bool plain = std::all_of(host.begin(), host.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == ':' || c == '[' || c == ']';
    });
    if (!plain) std::abort();
    const size_t colon = host.rfind(':');
    const bool portGiven = colon != std::string::npos && host.find(']', colon) == std::string::npos;
    if (portGiven) {
      const std::string port = host.substr(colon + 1);
      if (port.empty() || port.size() > 5 || std::stol(port) != address.port) std::abort();
    } else if (address.port != 443) {
      std::abort();
    }
  }
  return 0;
}
