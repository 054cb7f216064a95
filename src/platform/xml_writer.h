#pragma once

// Serialises one XML document into memory through libxml2's text writer:
// UTF-8 without a byte-order mark, no indentation, markup characters escaped
// and a carriage return written as "&#13;" so that a reader gets it back.

#include <memory>
#include <string>
#include <string_view>

struct _xmlTextWriter;
struct _xmlBuffer;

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
  // Also used for namespace declarations ("xmlns", "xmlns:p"), written in call order.
  void Attribute(std::string_view qualifiedName, std::string_view value);
  // Escaped element content. Fails with ESOAPDomConvertError, before writing
  // anything, for a character that XML 1.0 cannot carry.
  void Text(std::string_view utf8);
  void EndElement();
  // Closes every open element and hands over the bytes.
  std::string Finish();

 private:
  const char* Terminated(std::string_view text);

  std::unique_ptr<_xmlBuffer, void (*)(_xmlBuffer*)> buffer_;
  std::unique_ptr<_xmlTextWriter, void (*)(_xmlTextWriter*)> writer_;
  std::string scratch_;
};

// Fails with ESOAPDomConvertError "Character U+XXXX cannot be written in XML"
// for the first control character other than tab, line feed and carriage
// return, or U+FFFE / U+FFFF, in UTF-8 text.
void CheckXmlText(std::string_view utf8);

}  // namespace tolumbra::xml
