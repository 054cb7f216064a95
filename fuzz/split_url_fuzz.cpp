// Address splitting. An address that splits must give parts the transport
// can use, and the address it rebuilds from them must split to the same
// parts: the transport sends the rebuilt form, not the one it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exception.h"
#include "transport/http_req_resp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolumbra;
  const std::string url(reinterpret_cast<const char*>(data), size);
  UrlParts parts;
  try {
    parts = SplitUrl(url);
  } catch (const ESOAPHTTPException& e) {
    if (e.Message() != "Invalid url '" + url + "' - only supports 'http' and 'https' schemes") std::abort();
    return 0;
  }
  if (parts.scheme != "http" && parts.scheme != "https") std::abort();
  if (parts.host.empty() || parts.port == 0) std::abort();
  if (parts.target.empty() || parts.target[0] != '/') std::abort();

  const std::string rebuilt = parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port) + parts.target;
  UrlParts again;
  try {
    again = SplitUrl(rebuilt);
  } catch (const ESOAPHTTPException&) {
    std::abort();
  }
  if (again.scheme != parts.scheme || again.host != parts.host || again.port != parts.port ||
      again.target != parts.target) {
    std::abort();
  }
  return 0;
}
