/*
 * Both overloads pass a byte test to one helper that narrows the view from its two ends; the
 * result points into the caller's text.
 */
#include "platform/trim.h"

namespace tolumbra {

namespace {

template <typename IsBlank>
std::string_view TrimIf(std::string_view text, IsBlank isBlank) noexcept {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

}  // namespace

std::string_view Trim(std::string_view text) noexcept {
  // Unsigned first, or UTF-8 bytes would count as blanks where char is signed.
  return TrimIf(text, [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

std::string_view Trim(std::string_view text, std::string_view blanks) noexcept {
  return TrimIf(text, [blanks](char c) { return blanks.find(c) != std::string_view::npos; });
}

}  // namespace tolumbra
