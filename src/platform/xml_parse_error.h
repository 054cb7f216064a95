#pragma once

#include <string>
#include <string_view>

namespace tolumbra::xml {

// The message for bytes that are not well-formed XML, shared by answers and
// descriptions: "%s%s%s: %d%s%s" from the parser's reason, CRLF, "Line", the
// line number, CRLF, and the first 40 characters of that line of `source`.
std::string ParseErrorMessage(std::string_view source, std::string_view reason, int line);
// The same from the 40 characters of the line, already cut from the source.
std::string ParseErrorMessageFor(std::string_view reason, int line, std::string_view lineStart);
// The first 40 characters of a line, never splitting a UTF-8 sequence.
std::string_view LineStart(std::string_view line);

}  // namespace tolumbra::xml
