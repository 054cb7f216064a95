#pragma once

// A quick check of plain XML documents: UTF-8 without byte-order mark, ASCII
// names, no document type, no processing instructions or CDATA sections,
// attribute values without references or line breaks, and namespace names
// that are plainly absolute URIs. Descriptions are written like that, and
// the general parser spends several times longer on them than this check.
// Whatever is not plain, and whatever is not well formed, is left to the
// general parser, whose verdict and message stand: this check only ever
// accepts a document the general parser accepts, with the same elements.

#include <string_view>

#include "platform/xml_stream.h"

namespace tolumbra::xml {

// True when `bytes` is a plain, well-formed document; with a handler, its
// elements were then reported exactly as ParseStream reports them. False:
// not plain or not well formed, and nothing was reported.
bool ScanPlainDocument(std::string_view bytes, StreamHandler* handler);

// The same in one pass, reporting while it checks: true as above; false may
// come after some elements were reported, so a handler that sees false must
// be discarded (and the document given to ParseStream with a fresh one).
bool ScanPlainDocumentEagerly(std::string_view bytes, StreamHandler& handler);

}  // namespace tolumbra::xml
