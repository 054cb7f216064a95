#pragma once

#include <string>
#include <string_view>

namespace tolumbra::xml {

// The message for bytes that are not well-formed XML, shared by answers and
// descriptions: "%s%s%s: %d%s%s" from the parser's reason, CRLF, "Line", the
// line number, CRLF, and the first 40 characters of that line of `source`.
std::string ParseErrorMessage(std::string_view source, std::string_view reason, int line);

}  // namespace tolumbra::xml
