#include "service/service_address.h"

#include "transport/url_split.h"

namespace tolumbra {

std::string CheckedAddressTarget(const std::string& url) { return SplitUrl(url).target; }

}  // namespace tolumbra
