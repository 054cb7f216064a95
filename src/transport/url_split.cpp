#include "transport/url_split.h"

#include "platform/exception.h"
#include "platform/http_url.h"

namespace tolumbra {

UrlParts SplitUrl(const std::string& url) {
  const auto parsed = http::ParseUrl(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
    throw ESOAPHTTPException("Invalid url '" + url + "' - only supports 'http' and 'https' schemes");
  }
  return UrlParts{parsed->scheme, parsed->host, parsed->port, parsed->target};
}

}  // namespace tolumbra
