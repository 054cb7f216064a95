#include "campaign/clock.h"

#include <ctime>

namespace tolumbra::campaign {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace tolumbra::campaign
