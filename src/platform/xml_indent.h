#pragma once

// An XML document laid out for reading: libxml2 parses it as an untrusted
// document and writes it out again, one element a line, indented.

#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::xml {

// The document indented by libxml2 (UTF-8; an XML declaration only where one
// was written); nullopt for bytes that are not a well-formed document, which
// are best shown as they came.
std::optional<std::string> Indented(std::string_view bytes);

}  // namespace tolumbra::xml
