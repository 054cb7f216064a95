#pragma once

#include <cstdint>
#include <string_view>

namespace tolumbra {

// The message identifier as typed into the Get Status page: trimmed, then an
// optional sign and decimal digits or a "$", "x", "X", "0x", "0X" hex number,
// nothing after, within 64 bits. Fails with EConvertError
// "'%s' is not a valid integer value" naming the trimmed text.
int64_t ParseMessageId(std::string_view typed);

}  // namespace tolumbra
