#pragma once

// ASCII letter case. Schemes, header names, media types and the contract's
// names are ASCII: only A-Z fold, without the locale's case tables.

#include <cstddef>
#include <string_view>

namespace tolumbra {

constexpr char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

}  // namespace tolumbra
