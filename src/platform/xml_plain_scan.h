#pragma once

// A quick check of plain XML documents: UTF-8 without byte-order mark, ASCII
// names, no document type, no processing instructions or CDATA sections,
// attribute values without references or line breaks, and namespace names
// that are plainly absolute URIs. Descriptions are written like that, and
// the general parser spends several times longer on them than this check.
// Whatever is not plain, and whatever is not well formed, is left to the
// general parser, whose verdict and message stand: this check only ever
// accepts a document the general parser accepts, with the same elements.

#include <span>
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

// Told everything of a plain document in document order. Any call may answer
// false: the document is then given up on (ScanPlainContent returns false).
class PlainContentHandler {
 public:
  virtual ~PlainContentHandler() = default;
  // The declaration's encoding as written ("" without one).
  virtual bool Declaration(std::string_view encoding) = 0;
  // `declared`: the namespaces this element declares, in order; `attributes`
  // all of its attributes in order, declarations included.
  virtual bool StartElement(std::string_view prefix, std::string_view local,
                            std::span<const PlainNamespace> declared,
                            std::span<const PlainAttribute> attributes) = 0;
  virtual bool EndElement() = 0;
  // Character data between two pieces of markup, as written: references
  // (predefined entities and character references only) not yet decoded.
  virtual bool Text(std::string_view raw) = 0;
  virtual bool Comment(std::string_view content) = 0;
};

// True when `bytes` is a plain, well-formed document and the handler took all
// of it. False may come after some calls: what the handler built must then be
// dropped and the document given to the general parser.
bool ScanPlainContent(std::string_view bytes, PlainContentHandler& handler);

}  // namespace tolumbra::xml
