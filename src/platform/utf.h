#pragma once

#include <string>
#include <string_view>

namespace tolumbra {

// UTF-8 to UTF-16. Invalid byte sequences become U+FFFD, one per maximal
// invalid subpart, so no input is ever rejected.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; an unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace tolumbra
