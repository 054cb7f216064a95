#pragma once

// The one place that knows which v1Soap member serves which operation. The
// argument lists come from the contract's parameter tables, so no parameter
// list is written out here.

#include <variant>
#include <vector>

#include "cli/call_arguments.h"
#include "contract/contract.h"

namespace tolumbra::cli {

using CallResult = std::variant<ArrayOfLong, ArrayOfInt, ArrayOfApiReceive, int64_t>;

// Calls `op` on `soap` with `args` in declared order (from BuildArguments).
// The in/out arguments `status` and `statusmessage` hold the answer's values
// afterwards. Errors of the call pass unchanged.
CallResult CallOperation(v1Soap& soap, const OperationInfo& op, std::vector<ArgumentValue>& args);

}  // namespace tolumbra::cli
