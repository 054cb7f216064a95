/*
 * Decides whether a host text with an optional port names the address being listened on, and
 * writes such a text from an address. The text is split into name and port, the port is compared
 * first, and then the name must be localhost or an IP literal equal in binary to the listening
 * one.
 */
#include "sandbox/host_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/integer_text.h"

namespace tolumbra::sandbox {

namespace {

// The address in binary, so that differently written forms of one address
// compare equal; an IPv4-mapped IPv6 address counts as the IPv4 one.
struct Binary {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
  bool operator==(const Binary&) const = default;
};

// `out` must come in zeroed: an IPv4 address fills just four bytes, and the comparison covers all
// sixteen.
bool ToBinary(const std::string& text, Binary& out) {
  // The parser reads up to a NUL: "[::1\0junk]" must not pass as "[::1]".
  if (text.find('\0') != std::string::npos) return false;
  if (inet_pton(AF_INET, text.c_str(), out.bytes.data()) == 1) {
    out.family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), out.bytes.data()) != 1) return false;
  out.family = AF_INET6;
  constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMapped, kMapped + 12, out.bytes.begin())) {
    std::copy_n(out.bytes.begin() + 12, 4, out.bytes.begin());
    std::fill(out.bytes.begin() + 4, out.bytes.end(), 0);
    out.family = AF_INET;
  }
  return true;
}

bool IsLocalhost(std::string_view name) {
  // Only the given name is lowered, the literal being lower case already. Taking unsigned char
  // matters, since std::tolower is undefined for negative values.
  return std::ranges::equal(name, std::string_view("localhost"), [](unsigned char a, unsigned char b) {
    return std::tolower(a) == b;
  });
}

}  // namespace

bool HostNamesAddress(std::string_view host, const ListenAddress& address) {
  std::string_view name = host, port;
  bool bracketed = false;
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    // "[::1]:8731" gives the name "::1" and the port "8731".
    name = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    if (!rest.empty()) port = rest.substr(1);
    bracketed = true;
  } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  // Tells "localhost:" from "localhost": both have an empty port, but the first has a colon and is
  // refused below.
  const bool colonGiven = host.size() > name.size() + (bracketed ? 2 : 0);

  if (colonGiven) {
    if (port.empty() || port.size() > 5 ||
        !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
      return false;
    int64_t number = 0;
    // Without a port the text stands for the scheme's default, so it matches only a listener on
    // 443 or 80.
    if (!TryParseInteger(port, 32, number) || number != address.port) return false;
  } else if (address.port != (address.https ? 443 : 80)) {
    return false;
  }

  // Accepted whatever IP is listened on; the port has already been matched.
  if (!bracketed && IsLocalhost(name)) return true;
  Binary wanted, given;
  if (!ToBinary(address.ip, wanted)) return false;
  const std::string literal(name);
  if (!ToBinary(literal, given)) return false;
  // An IPv6 literal is written in brackets, an IPv4 one never is.
  const bool writtenAsV6 = literal.find(':') != std::string::npos;
  if (writtenAsV6 != bracketed) return false;
  return given == wanted;
}

std::string Authority(const ListenAddress& address) {
  // Brackets keep the address's own colons apart from the port's.
  const bool v6 = address.ip.find(':') != std::string::npos;
  return (v6 ? "[" + address.ip + "]" : address.ip) + ":" + std::to_string(address.port);
}

}  // namespace tolumbra::sandbox
