#include "platform/xml_writer.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::xml {

namespace {

[[noreturn]] void ThrowUnwritable(char32_t codePoint) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  throw ESOAPDomConvertError(std::string("Character ") + text + " cannot be written in XML");
}

// Byte classes, so a value is judged in one pass: what libxml2 escapes in
// element content, what it escapes (or turns into references) in attribute
// values, and the bytes the character check must look at.
enum : unsigned char { kTextEscaped = 1, kAttributeEscaped = 2, kCheckNeeded = 4 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kAttributeEscaped | kCheckNeeded;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kAttributeEscaped;
  t[0xEF] |= kCheckNeeded;  // lead byte of U+FFFE and U+FFFF
  for (int c : {'<', '>', '&', '"'}) t[c] = kTextEscaped | kAttributeEscaped;
  t['\r'] |= kTextEscaped;
  return t;
}();

// libxml2's escaping of element text (xmlEncodeSpecialChars, which its text
// writer uses): the markup characters and the carriage return.
std::string_view Entity(char c) noexcept {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\r': return "&#13;";
    default: return {};
  }
}

size_t EscapedLength(char c) noexcept {
  const size_t n = Entity(c).size();
  return n == 0 ? 1 : n;
}

unsigned char ClassesOf(std::string_view text) noexcept {
  unsigned char classes = 0;
  for (const char c : text) classes |= kByteClasses[static_cast<unsigned char>(c)];
  return classes;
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

Writer::Writer() : attributeBuffer_(nullptr, xmlBufferFree) {
  // Room for a whole request and its nesting at once.
  out_.reserve(1024);
  openNames_.reserve(128);
  openOffsets_.reserve(8);
}

Writer::~Writer() = default;

void Writer::StartDocument() { out_ += "<?xml version=\"1.0\"?>\n"; }

void Writer::CloseStartTag() {
  if (startTagOpen_) {
    out_ += '>';
    startTagOpen_ = false;
  }
}

void Writer::StartElement(std::string_view qualifiedName) {
  CloseStartTag();
  out_ += '<';
  out_ += qualifiedName;
  openOffsets_.push_back(openNames_.size());
  openNames_ += qualifiedName;
  startTagOpen_ = true;
}

void Writer::Attribute(std::string_view qualifiedName, std::string_view value) {
  if (!startTagOpen_) throw Exception("An attribute must follow its element's start tag");
  // Plain ASCII without control characters passes the character check too.
  const unsigned char classes = ClassesOf(value);
  const bool plain = (classes & kAttributeEscaped) == 0;
  if (classes & kCheckNeeded) CheckXmlText(value);
  out_ += ' ';
  out_ += qualifiedName;
  out_ += "=\"";
  if (plain) {
    out_ += value;
    out_ += '"';
    return;
  }
  if (!attributeBuffer_) {
    attributeBuffer_.reset(xmlBufferCreateSize(256));
    if (!attributeBuffer_) throw Exception("Out of memory");
  }
  // libxml2's attribute escaping, as its serialiser and text writer use it.
  const std::string terminated(value);
  xmlBufferEmpty(attributeBuffer_.get());
  xmlAttrSerializeTxtContent(attributeBuffer_.get(), nullptr, nullptr,
                             reinterpret_cast<const xmlChar*>(terminated.c_str()));
  out_.append(reinterpret_cast<const char*>(xmlBufferContent(attributeBuffer_.get())),
              static_cast<size_t>(xmlBufferLength(attributeBuffer_.get())));
  out_ += '"';
}

void Writer::Text(std::string_view utf8) {
  const unsigned char classes = ClassesOf(utf8);
  if (classes & kCheckNeeded) CheckXmlText(utf8);
  CloseStartTag();
  if ((classes & kTextEscaped) == 0) {
    out_ += utf8;
    return;
  }
  size_t from = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const std::string_view entity = Entity(utf8[i]);
    if (entity.empty()) continue;
    out_.append(utf8, from, i - from);
    out_ += entity;
    from = i + 1;
  }
  out_.append(utf8, from, std::string_view::npos);
}

void Writer::Text(std::u16string_view utf16) {
  // Checked first, so nothing is written for a character XML cannot carry.
  for (const char16_t c : utf16)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) ThrowUnwritable(c);
  CloseStartTag();
  AppendUtf16AsUtf8(
      out_, utf16, [](char16_t c) { return EscapedLength(static_cast<char>(c)); },
      [](char c, char* p) {
        const std::string_view entity = Entity(c);
        if (entity.empty()) {
          *p = c;
          return p + 1;
        }
        std::memcpy(p, entity.data(), entity.size());
        return p + entity.size();
      });
}

void Writer::EndElement() {
  if (openOffsets_.empty()) throw Exception("No element is open");
  const size_t offset = openOffsets_.back();
  if (startTagOpen_) {
    out_ += "/>";
    startTagOpen_ = false;
  } else {
    out_ += "</";
    out_.append(openNames_, offset, std::string::npos);
    out_ += '>';
  }
  openNames_.resize(offset);
  openOffsets_.pop_back();
}

std::string Writer::Finish() {
  while (!openOffsets_.empty()) EndElement();
  out_ += '\n';
  return std::move(out_);
}

}  // namespace tolumbra::xml
