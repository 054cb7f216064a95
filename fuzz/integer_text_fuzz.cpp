// The integer text rule for 16, 32 and 64 bits, checked against a reading of
// the rule of its own: leading blanks, a sign, then decimal digits within the
// signed range, or hexadecimal digits after "$", "x", "X", "0x" or "0X" that
// fit the width and are taken as its two's-complement pattern.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "platform/integer_text.h"

namespace {

using Wide = __int128;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value as a `bits`-wide signed integer: the low bits of v.
Wide Wrap(Wide v, int bits) {
  const Wide span = Wide{1} << bits;
  v %= span;
  if (v < 0) v += span;
  if (v >= span / 2) v -= span;
  return v;
}

std::optional<int64_t> Reference(std::string_view s, int bits) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  std::string_view rest = s.substr(i);
  bool hex = false;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = true;
    rest.remove_prefix(2);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    hex = true;
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;

  const Wide cap = Wide{1} << 70;  // beyond every width; stops the growth
  Wide v = 0;
  for (char c : rest) {
    const int d = hex ? Hex(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
    if (v > cap) v = cap;
  }
  if (hex) {
    if (v >= (Wide{1} << bits)) return std::nullopt;
    return static_cast<int64_t>(Wrap(negative ? -v : v, bits));
  }
  const Wide signedValue = negative ? -v : v;
  if (signedValue < -(Wide{1} << (bits - 1)) || signedValue > (Wide{1} << (bits - 1)) - 1)
    return std::nullopt;
  return static_cast<int64_t>(signedValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int bits : {16, 32, 64}) {
    int64_t value = 0x5a5a;
    const bool ok = tolumbra::TryParseInteger(text, bits, value);
    const std::optional<int64_t> expected = Reference(text, bits);
    if (ok != expected.has_value() || (ok && value != *expected)) std::abort();

    try {
      const int64_t parsed = tolumbra::ParseInteger(text, bits);
      if (!ok || parsed != value) std::abort();
    } catch (const tolumbra::EConvertError& e) {
      if (ok || e.Message() != "'" + std::string(text) + "' is not a valid integer value") std::abort();
    }
  }
  return 0;
}
