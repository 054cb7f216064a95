#pragma once

// A campaign counts a text's SMS parts by the service's rule, the one the
// sandbox bills by.

#include "contract/sms_parts.h"

namespace tolumbra::campaign {

using tolumbra::CountParts;
using tolumbra::SmsParts;

}  // namespace tolumbra::campaign
