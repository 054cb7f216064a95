#pragma once

// Which texts XML 1.0 can carry: the one rule the request writer and every
// check of text before it is written share, so what passes the check is what
// the writer writes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::xml {

// XML 1.0's Char production: tab, line feed, carriage return and every code
// point from U+0020 except the surrogates, U+FFFE and U+FFFF.
constexpr bool IsXmlChar(char32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first thing in `utf8` that keeps it from being written as XML text.
struct TextFault {
  enum class Kind { kInvalidUtf8, kCharacter } kind;
  char32_t codePoint = 0;  // the character refused (kCharacter)
  size_t byte = 0;         // 1-based offset of its first byte
  size_t character = 0;    // 1-based number of the character
};
std::optional<TextFault> FindTextFault(std::string_view utf8) noexcept;

// Nullopt when `utf8` is valid UTF-8 made only of characters XML 1.0 can
// carry; otherwise a short reason naming the first fault and where it is:
// "invalid UTF-8 at byte 17", "control character U+0000 at character 5",
// "surrogate U+D800 at character 2", "non-character U+FFFE at character 1".
std::optional<std::string> XmlTextProblem(std::string_view utf8);

}  // namespace tolumbra::xml
