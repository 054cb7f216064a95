#pragma once

// The check a proxy makes of an address, available before any proxy exists,
// so that a program can refuse a wrong address before anything is sent.

#include <string>

namespace tolumbra {

// The path and query ("/" at least) of an http or https address, as the
// transport splits it; fails with the transport's ESOAPHTTPException
// "Invalid url '%s' - only supports 'http' and 'https' schemes" otherwise.
std::string CheckedAddressTarget(const std::string& url);

}  // namespace tolumbra
