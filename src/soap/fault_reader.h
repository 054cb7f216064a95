#pragma once

// Turns a SOAP 1.1 Fault element into the error its call raises.

#include "platform/xml_document.h"

namespace tolumbra {

// Raises ERemotableException: message from "faultstring", fault code, actor
// and the whole "detail" markup, children recognised by local name ignoring
// ASCII case, the last of a name winning. A faultstring, faultcode or
// faultactor that is not a single text node raises EXMLDocError instead.
[[noreturn]] void ReadFault(xml::Node fault);

}  // namespace tolumbra
