#pragma once

// The campaign's one clock: Unix seconds, for the journal's times, the
// history and the checks of a schedule.

#include <cstdint>

namespace tolumbra::campaign {

int64_t Now();

}  // namespace tolumbra::campaign
