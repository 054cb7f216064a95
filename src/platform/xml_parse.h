#pragma once

// One parse of untrusted XML bytes by libxml2, shared by the document tree and
// the stream: the parser options, the refusal of a document type declaration,
// the error handlers, and the EDOMParseError a failed parse ends in. Internal
// to the platform layer.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <exception>
#include <memory>
#include <string_view>

#include "platform/xml_push.h"

namespace tolumbra::xml::internal {

// A text of libxml2's (UTF-8, NUL-terminated) as a view; "" for none.
inline std::string_view View(const xmlChar* text) noexcept {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

struct DocFree {
  void operator()(xmlDocPtr doc) const noexcept { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Parses `bytes`; their character encoding comes from the byte-order mark,
// else the XML declaration, else UTF-8. With `sax` null libxml2 builds its
// tree, which is returned; otherwise the parse reports to `sax` (a SAX2
// handler whose callbacks are given the parser context and find `owner`
// through HandlerOwner) and nothing is returned. Fails with EDOMParseError
// "%s%s%s: %d%s%s" (xml_parse_error.h) for bytes that are not well formed, for
// a misuse of namespace prefixes, and for a document type declaration, which a
// SOAP message must not carry: it is refused before its content is read, so
// no entity is ever declared, expanded or fetched.
// With `keepBlanks` blank text nodes stay in the tree, for a document that is
// to be shown again as it came.
// With `deadline`, the parse stops once it has passed and fails with what its
// onDeadline throws.
DocPtr ParseUntrusted(std::string_view bytes, const xmlSAXHandler* sax = nullptr, void* owner = nullptr,
                      bool keepBlanks = false, const PushOptions* deadline = nullptr);

// While one lives, libxml2's global error handlers on this thread (they are
// per thread) are ours: a message without a parser context, such as an
// encoder's complaint or a failed allocation, never reaches standard error.
class QuietMessages final {
 public:
  // `parseState`: ParseUntrusted's own, for the messages of its parse; null elsewhere.
  explicit QuietMessages(void* parseState = nullptr);
  ~QuietMessages();
  QuietMessages(const QuietMessages&) = delete;
  QuietMessages& operator=(const QuietMessages&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
  xmlGenericErrorFunc generic_;
  void* genericContext_;
};

// The `owner` given to ParseUntrusted, from a SAX callback's context.
void* HandlerOwner(void* ctx) noexcept;

// Stops the parse for a handler's exception, which must not unwind through
// libxml2's C frames: ParseUntrusted throws it once the parser has returned.
void StopForFailure(void* ctx, std::exception_ptr failure) noexcept;

}  // namespace tolumbra::xml::internal
