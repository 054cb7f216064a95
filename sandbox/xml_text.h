#pragma once

// Text as it goes into the sandbox's answers: escaped for element content and
// for double-quoted attributes alike, and always well-formed XML 1.0 (bytes
// that are not UTF-8 and characters XML cannot carry become U+FFFD).

#include <string>
#include <string_view>

namespace tolumbra::sandbox {

void AppendEscaped(std::string& out, std::u16string_view text);
void AppendEscaped(std::string& out, std::string_view utf8);
std::string Escaped(std::string_view utf8);

}  // namespace tolumbra::sandbox
