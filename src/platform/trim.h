#pragma once

// Blanks cut from both ends of a text, never from its inside.

#include <string_view>

namespace tolumbra {

// Removes every leading and trailing byte whose value is 32 or less.
std::string_view Trim(std::string_view text) noexcept;

// Removes every leading and trailing byte that `blanks` holds.
std::string_view Trim(std::string_view text, std::string_view blanks) noexcept;

}  // namespace tolumbra
