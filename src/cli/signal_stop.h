#pragma once

// Ctrl-C (and SIGTERM) during a campaign ask it to stop: the calls in flight
// come back and are recorded. A second one ends the process at once.

#include "platform/stop_on_interrupt.h"

namespace tolumbra::cli {

using SignalStop = StopOnInterrupt;

}  // namespace tolumbra::cli
