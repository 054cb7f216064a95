#pragma once

// Splitting an absolute address with the HTTP client's own URL parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::http {

struct ParsedUrl {
  std::string scheme;  // lower case, as the parser normalises it
  std::string host;    // an IPv6 literal keeps its brackets
  uint16_t port = 0;   // the written port, else the scheme's default
  std::string target;  // path and query; "/" at least
  // User name, password and fragment written into the address are not kept.
};

// Nothing when the text is not an absolute address the parser accepts, or
// when no host follows the scheme's "//".
std::optional<ParsedUrl> ParseUrl(std::string_view url);

// The user name and password written into an address, percent escapes kept
// as written; nothing when it holds neither or does not parse. For keeping
// them out of messages that quote the address.
struct UrlCredentials {
  std::string user;
  std::string password;
};
std::optional<UrlCredentials> ParseUrlCredentials(std::string_view url);

}  // namespace tolumbra::http
