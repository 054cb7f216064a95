#pragma once

// The environment variables a run of the tool may read (TOLUMBRA_APIKEY,
// TOLUMBRA_PASSWORD, TOLUMBRA_SERVICE_URL), given to it rather than read by it, so that tests
// and the program hand it the same way.

#include <map>
#include <string>

namespace tolumbra::cli {

using Environment = std::map<std::string, std::string>;

}  // namespace tolumbra::cli
