#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolumbra {

// Resolves a URL reference (absolute, or relative such as "types.xsd",
// "/a/b" or "../c") against an absolute http or https base URL, the way a
// browser resolves a link. Empty when the two cannot be combined into a URL.
std::optional<std::string> ResolveUrlReference(std::string_view base, std::string_view reference);

}  // namespace tolumbra
