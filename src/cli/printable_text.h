#pragma once

// Text from the service or the network, made safe to write to a terminal:
// a control character in an answer must not move the cursor, retitle the
// window or end a line of output.

#include <string>
#include <string_view>

namespace tolumbra::cli {

// `text` (UTF-8) with every C0 control, DEL and C1 control escaped: "\t",
// "\n" and "\r" by name, the others as "\xHH" (C1 as "\u0080".."\u009F").
// A byte that is not part of a valid UTF-8 sequence becomes "\xHH". Every
// other character, a backslash included, stays as it is.
std::string PrintableText(std::string_view text);

// Whether `text` is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

}  // namespace tolumbra::cli
