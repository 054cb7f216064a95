#pragma once

// Which Host header a request to the sandbox may carry. A web page can make
// the user's browser reach a loopback service under a name of the page's own
// choosing (DNS rebinding); refusing every name but the address itself and
// "localhost" keeps such pages away from the sandbox's answers.

#include <string>
#include <string_view>

namespace tolumbra::sandbox {

// The address a connection reached: an IP literal as the system writes it
// (IPv6 without brackets), the port, and whether it speaks https.
struct ListenAddress {
  std::string ip;
  int port = 0;
  bool https = false;
};

// True when `host` is the address's IP literal (an IPv6 one in brackets) or
// "localhost", followed by ":" and the port; the port may be left out only
// when it is the scheme's default.
bool HostNamesAddress(std::string_view host, const ListenAddress& address);

// "IP:PORT", an IPv6 literal in brackets: the authority of the address's URLs.
std::string Authority(const ListenAddress& address);

}  // namespace tolumbra::sandbox
