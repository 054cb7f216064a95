#pragma once

// Text the sandbox did not write itself (parser messages quoting the request)
// made fit for an XML document: bytes that are not UTF-8 and characters XML
// 1.0 cannot carry become U+FFFD. Escaping is the XML writer's.

#include <string>
#include <string_view>

namespace tolumbra::sandbox {

std::string XmlSafeText(std::string_view utf8);

}  // namespace tolumbra::sandbox
