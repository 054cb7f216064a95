/*
 * Turns text into integers of a given bit width and integers back into decimal text. One
 * non-throwing parser does the scanning and writes its result only on success; the throwing form
 * calls it and turns a false return into an EConvertError that quotes the text.
 */
#include "platform/integer_text.h"

#include <charconv>
#include <limits>

#include "platform/exception.h"
#include "platform/hex_digit.h"

namespace tolumbra {

bool TryParseInteger(std::string_view s, int bits, int64_t& value) noexcept {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size()) return false;

  bool hex = false;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true;
    ++i;
  } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A prefix with no digit after it, such as "$" or "0x", is refused.
  if (i >= s.size()) return false;

  if (hex) {
    uint64_t v = 0;
    const uint64_t limit = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    for (; i < s.size(); ++i) {
      int d = HexDigitValue(s[i]);
      if (d < 0) return false;
      // Tested before the shift so no high bits are lost: at 8 bits the limit is 0xFF, so v may be
      // at most 0xF when another digit arrives.
      if (v > (limit >> 4)) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
    if (v > limit) return false;
    // Reinterpret as a signed integer of the given width.
    int64_t signedValue;
    // The top bit marks a negative: at 8 bits "$FF" gives 255 - 256 = -1.
    if (bits < 64 && (v >> (bits - 1)) != 0)
      signedValue = static_cast<int64_t>(v) - (int64_t{1} << bits);
    else
      signedValue = static_cast<int64_t>(v);
    value = negative ? static_cast<int64_t>(0ULL - static_cast<uint64_t>(signedValue))
                     : signedValue;
    if (bits < 64) {  // keep within the type's width, as a cast would
      const int64_t lo = -(int64_t{1} << (bits - 1)), span = int64_t{1} << bits;
      if (value < lo) value += span;
      // At 8 bits "-$80" reads as -128, negates to 128 and wraps back to -128.
      if (value > -lo - 1) value -= span;
    }
    return true;
  }

  uint64_t v = 0;
  const uint64_t maxMagnitude =
      negative ? (uint64_t{1} << (bits - 1)) : (uint64_t{1} << (bits - 1)) - 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Rejects before v can overflow: at 8 bits "128" arrives with v = 12 and d = 8, and (127 - 8)
    // / 10 = 11 refuses it, while "-128" has magnitude 128 and passes.
    if (v > (maxMagnitude - d) / 10) return false;
    v = v * 10 + d;
  }
  value = negative ? static_cast<int64_t>(0ULL - v) : static_cast<int64_t>(v);
  return true;
}

void ThrowInvalidInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int64_t ParseInteger(std::string_view text, int bits) {
  int64_t v = 0;
  if (!TryParseInteger(text, bits, v)) ThrowInvalidInteger(text);
  return v;
}

std::string IntegerText(int64_t value) {
  // The lowest 64-bit value takes 20 characters, so the conversion cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace tolumbra
