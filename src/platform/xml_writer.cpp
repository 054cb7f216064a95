#include "platform/xml_writer.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <cstdio>

#include "platform/exception.h"

namespace tolumbra::xml {

namespace {

const xmlChar* Xml(const char* text) noexcept { return reinterpret_cast<const xmlChar*>(text); }

void Check(int rc) {
  if (rc < 0) throw Exception("The XML document could not be written");
}

[[noreturn]] void ThrowUnwritable(char32_t codePoint) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  throw ESOAPDomConvertError(std::string("Character ") + text + " cannot be written in XML");
}

}  // namespace

void CheckXmlText(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ThrowUnwritable(c);
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF) {
      const auto last = static_cast<unsigned char>(utf8[i + 2]);
      if (last == 0xBE || last == 0xBF) ThrowUnwritable(0xFFC0u | (last & 0x3Fu));
    }
  }
}

Writer::Writer() : buffer_(nullptr, xmlBufferFree), writer_(nullptr, xmlFreeTextWriter) {
  xmlInitParser();
  buffer_.reset(xmlBufferCreateSize(1024));
  if (!buffer_) throw Exception("Out of memory");
  writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
  if (!writer_) throw Exception("Out of memory");
}

Writer::~Writer() = default;

const char* Writer::Terminated(std::string_view text) {
  scratch_.assign(text);
  return scratch_.c_str();
}

void Writer::StartDocument() { Check(xmlTextWriterStartDocument(writer_.get(), "1.0", nullptr, nullptr)); }

void Writer::StartElement(std::string_view qualifiedName) {
  Check(xmlTextWriterStartElement(writer_.get(), Xml(Terminated(qualifiedName))));
}

void Writer::Attribute(std::string_view qualifiedName, std::string_view value) {
  CheckXmlText(value);
  const std::string name(qualifiedName);
  Check(xmlTextWriterWriteAttribute(writer_.get(), Xml(name.c_str()), Xml(Terminated(value))));
}

void Writer::Text(std::string_view utf8) {
  CheckXmlText(utf8);
  // An empty string still closes the start tag, giving <a></a>.
  Check(xmlTextWriterWriteString(writer_.get(), Xml(Terminated(utf8))));
}

void Writer::EndElement() { Check(xmlTextWriterEndElement(writer_.get())); }

std::string Writer::Finish() {
  Check(xmlTextWriterEndDocument(writer_.get()));
  Check(xmlTextWriterFlush(writer_.get()));
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                     static_cast<size_t>(xmlBufferLength(buffer_.get())));
}

}  // namespace tolumbra::xml
