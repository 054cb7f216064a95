#pragma once

// The transport's InvokeOptions: the four options that change what a POST
// sends or accepts.

#include "platform/option_set.h"

namespace tolumbra {

enum class InvokeOption : unsigned {
  soNoValueForEmptySOAPAction = 1u << 0,
  soIgnoreInvalidCerts = 1u << 1,
  soNoSOAPActionHeader = 1u << 2,
  soAutoCheckAccessPointViaUDDI = 1u << 3,  // allows a UDDI lookup; none is ever registered
};

using InvokeOptions = OptionSet<InvokeOption>;

}  // namespace tolumbra
