/*
 * Builds the outgoing text from the message box's lines, decoding plus signs and percent escapes
 * and ending each kept line with a carriage return.
 */
#include "ui/message_line.h"

#include "platform/hex_digit.h"

namespace tolumbra {

namespace {

// The value of an escape of one or two hex digits, or -1.
int EscapeValue(std::string_view escape) noexcept {
  if (escape.empty()) return -1;
  int value = 0;
  for (char c : escape) {
    int digit = HexDigitValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string DecodeMessageLine(std::string_view line) {
  std::string spaced(line);
  // Pluses are replaced before escapes are decoded, so "%2B" still yields a real plus.
  for (char& c : spaced)
    if (c == '+') c = ' ';

  std::string out;
  out.reserve(spaced.size());
  size_t i = 0;
  while (i < spaced.size()) {
    if (spaced[i] != '%') {
      out += spaced[i++];
      continue;
    }
    std::string_view escape = std::string_view(spaced).substr(i + 1, 2);
    i += 1 + escape.size();
    int value = EscapeValue(escape);
    // Zero and malformed escapes add nothing: "a%zzb" gives "ab".
    if (value >= 1 && value <= 255) out += static_cast<char>(value);
  }
  return out;
}

std::string BuildMessage(const std::vector<std::string>& lines) {
  size_t count = lines.size();
  // Drops just one empty last line: {"a", "", ""} becomes "a\r\r".
  if (count > 0 && lines.back().empty()) --count;
  std::string message;
  for (size_t i = 0; i < count; ++i) {
    message += DecodeMessageLine(lines[i]);
    message += '\r';
  }
  return message;
}

}  // namespace tolumbra
