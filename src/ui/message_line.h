#pragma once

// The message box's lines as the bytes that are sent. Free of the window
// toolkit so that a fuzz target can link it alone.

#include <string>
#include <string_view>
#include <vector>

namespace tolumbra {

// URL-decodes one line of 8-bit text: "+" becomes a space and "%hh" the byte
// hh. The (at most) two characters after a "%" always belong to its escape;
// an escape that is not one or two hexadecimal digits, or whose value is 0,
// is dropped silently. Never fails.
std::string DecodeMessageLine(std::string_view line);

// The message: every line decoded and followed by one carriage return. An
// empty last line (the text ended with a line break) is not counted, so an
// empty box gives an empty message.
std::string BuildMessage(const std::vector<std::string>& lines);

}  // namespace tolumbra
