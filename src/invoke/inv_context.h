#pragma once

#include <vector>

#include "contract/contract.h"

namespace tolumbra {

// The call in progress: the place of its result, and one value reference per
// parameter in declared order. In/out references point at the caller's own
// variables. One per proxy, overwritten by every call.
struct TInvContext {
  ValueRef result;
  std::vector<ValueRef> params;
};

}  // namespace tolumbra
