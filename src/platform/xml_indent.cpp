/*
 * The bytes are parsed into a tree without blank text, then saved as UTF-8 with libxml2's own
 * indentation. A parse error or a failed save gives nullopt, while running out of memory throws.
 */
#include "platform/xml_indent.h"

#include <libxml/xmlsave.h>

#include <memory>

#include "platform/exception.h"
#include "platform/xml_parse.h"

namespace tolumbra::xml {

namespace {

struct BufferFree {
  void operator()(xmlBuffer* b) const noexcept { xmlBufferFree(b); }
};

// The blank after "<?xml" matters: "<?xml-stylesheet" begins the same way but is no declaration.
bool BeginsWithDeclaration(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes.starts_with("<?xml") && bytes.size() > 5 &&
         (bytes[5] == ' ' || bytes[5] == '\t' || bytes[5] == '\r' || bytes[5] == '\n');
}

}  // namespace

std::optional<std::string> Indented(std::string_view bytes) {
  internal::DocPtr doc;
  try {
    // Blank text dropped, so that libxml2 may lay the elements out itself.
    doc = internal::ParseUntrusted(bytes);
  } catch (const EDOMParseError&) {
    return std::nullopt;
  }
  const internal::QuietMessages quiet;
  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
  if (!buffer) throw Exception("Out of memory");
  int options = XML_SAVE_AS_XML | XML_SAVE_FORMAT;
  // A recorded encoding also counts as a declaration, as the byte test cannot recognise one
  // written in UTF-16.
  if (doc->encoding == nullptr && !BeginsWithDeclaration(bytes)) options |= XML_SAVE_NO_DECL;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", options);
  if (!save) throw Exception("Out of memory");
  const long written = xmlSaveDoc(save, doc.get());
  // Closing flushes the remaining output, so the buffer is read only afterwards.
  xmlSaveClose(save);
  if (written < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace tolumbra::xml
