#pragma once

// Serialises one XML document into memory, byte for byte as libxml2's text
// writer does and with libxml2's own escaping: UTF-8 without a byte-order
// mark, no indentation, markup characters escaped and a carriage return
// written as "&#13;" so that a reader gets it back. One difference: the text
// writer turns each non-ASCII character of an attribute value into a
// character reference; here it stays UTF-8, as in element text. The text
// writer itself costs a few hundred nanoseconds per element, too slow for a
// request that must be ready within microseconds, so the tags are put
// together here.

#include <string>
#include <string_view>
#include <vector>

namespace tolumbra::xml {

class Writer final {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The declaration with the version "1.0" and nothing else.
  void StartDocument();
  void StartElement(std::string_view qualifiedName);
  // Also used for namespace declarations ("xmlns", "xmlns:p"), written in call
  // order. Only between StartElement and the element's content.
  void Attribute(std::string_view qualifiedName, std::string_view value);
  // Escaped element content; empty text still closes the start tag. Fails
  // with ESOAPDomConvertError, before writing anything, for a character that
  // XML 1.0 cannot carry or bytes that are no UTF-8 (CheckXmlText).
  void Text(std::string_view utf8);
  // The same for UTF-16 text, written as UTF-8 in the same pass (a lone
  // surrogate as U+FFFD), byte for byte what Text(Utf16ToUtf8(utf16)) writes.
  void Text(std::u16string_view utf16);
  // An element without content is closed as an empty-element tag.
  void EndElement();
  // Closes every open element and hands over the bytes.
  std::string Finish();

 private:
  void CloseStartTag();

  std::string out_;
  std::string openNames_;              // names of the open elements, back to back
  std::vector<size_t> openOffsets_;    // where each name starts in openNames_
  bool startTagOpen_ = false;
};

// Fails with ESOAPDomConvertError for the first fault XmlTextProblem
// (xml_text.h) would name: "Character U+XXXX cannot be written in XML" for a
// character XML 1.0 cannot carry, "Invalid UTF-8 at byte N cannot be written
// in XML" for bytes that are no UTF-8.
void CheckXmlText(std::string_view utf8);

}  // namespace tolumbra::xml
