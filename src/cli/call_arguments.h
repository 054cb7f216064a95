#pragma once

// Command-line values turned into the typed arguments of one operation, in
// the contract's declared parameter order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "contract/contract.h"

namespace tolumbra::cli {

// One argument; the alternative follows the parameter's XsType.
using ArgumentValue = std::variant<std::u16string, int64_t, int32_t, int16_t, ArrayOfString,
                                   ArrayOfLong, ArrayOfInt>;

// The empty or zero value of a parameter type.
ArgumentValue DefaultValue(XsType type);

// Operation by its contract name, ASCII letter case ignored; nullptr if none.
const OperationInfo* FindOperationIgnoringCase(std::string_view name);

// The operation names nearest to `name`, ASCII letter case ignored, for a
// "did you mean" hint: those at the smallest edit distance when it is small
// for the name's length (a third of it, at least 2); otherwise those that
// begin with `name` (of 4 letters or more). In the contract's order; empty
// when nothing is near.
std::vector<std::string_view> NearestOperationNames(std::string_view name);

// The name a parameter goes by on the command line: its XML element name
// ("message" for message_).
std::string_view CommandLineName(const ParamInfo& param);

// Parameter by its command-line name or declared name, ASCII case ignored.
const ParamInfo* FindParam(const OperationInfo& op, std::string_view name);

// Splits a list value at commas; "\," is a literal comma and "\\" a literal
// backslash. An empty text is the empty list.
std::vector<std::string> SplitList(std::string_view text);

// The arguments of `op`, one per declared parameter: given values converted,
// missing ones empty or zero. Values are already resolved (no @FILE or -).
// Array parameters take comma lists and may be repeated. Throws UsageError
// naming the parameter, never quoting a text value.
std::vector<ArgumentValue> BuildArguments(const OperationInfo& op,
                                          std::span<const NamedValue> values);

}  // namespace tolumbra::cli
