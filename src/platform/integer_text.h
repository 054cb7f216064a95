#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolumbra {

// The integer text rule: optional leading spaces, an optional "+" or "-", then
// decimal digits, or a hexadecimal number introduced by "$", "x", "X", "0x" or
// "0X"; nothing may follow. A decimal value must fit [min, max]; a hexadecimal
// one is taken as the two's-complement bit pattern of a `bits`-wide integer and
// fails when it needs more bits. Returns false when the text does not convert.
bool TryParseInteger(std::string_view text, int bits, int64_t& value) noexcept;

// As above; fails with EConvertError "'%s' is not a valid integer value".
int64_t ParseInteger(std::string_view text, int bits);

// Decimal text of a value: "-" for negatives, no "+", no leading zeros.
std::string IntegerText(int64_t value);

[[noreturn]] void ThrowInvalidInteger(std::string_view text);

}  // namespace tolumbra
