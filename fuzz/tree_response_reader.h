#pragma once

// The answer reader over libxml2's document tree, kept beside the streaming
// one so the differential target can hold the two to the same results.

#include <span>
#include <string_view>

#include "contract/contract.h"

namespace tolumbra::tree_reader {

void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                  std::span<const ValueRef> params);

}  // namespace tolumbra::tree_reader
