#include "platform/xml_writer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_text.h"

namespace tolumbra::xml {

namespace {

[[noreturn]] void ThrowUnwritable(char32_t codePoint) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  throw ESOAPDomConvertError(std::string("Character ") + text + " cannot be written in XML");
}

constexpr bool IsSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// Byte classes, so a value is judged in one pass: what libxml2 escapes in
// element content, what it escapes in attribute values, and the bytes the
// character check must look at.
enum : unsigned char { kTextEscaped = 1, kAttributeEscaped = 2, kCheckNeeded = 4 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kCheckNeeded;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kCheckNeeded;  // valid UTF-8 only
  for (int c : {'<', '>', '&', '"'}) t[c] = kTextEscaped | kAttributeEscaped;
  for (int c : {'\t', '\n', '\r'}) t[c] |= kAttributeEscaped;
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

// libxml2's escaping of attribute values (its serialiser's): the markup
// characters and the three white-space characters that attribute-value
// normalisation would turn into spaces. Unlike libxml2 without a declared
// encoding, other characters stay UTF-8, as in element text.
std::string_view AttributeEntity(char c) noexcept {
  switch (c) {
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return Entity(c);
  }
}

size_t EscapedLength(char c) noexcept {
  const size_t n = Entity(c).size();
  return n == 0 ? 1 : n;
}

// Appends `text` with each byte that `entityOf` names replaced by its entity.
template <typename EntityOf>
void AppendEscaped(std::string& out, std::string_view text, EntityOf entityOf) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = entityOf(text[i]);
    if (entity.empty()) continue;
    out.append(text, from, i - from);
    out += entity;
    from = i + 1;
  }
  out.append(text, from, std::string_view::npos);
}

unsigned char ClassesOf(std::string_view text) noexcept {
  unsigned char classes = 0;
  for (const char c : text) classes |= kByteClasses[static_cast<unsigned char>(c)];
  return classes;
}

}  // namespace

void CheckXmlText(std::string_view utf8) {
  const auto fault = FindTextFault(utf8);
  if (!fault) return;
  if (fault->kind == TextFault::Kind::kCharacter) ThrowUnwritable(fault->codePoint);
  throw ESOAPDomConvertError("Invalid UTF-8 at byte " + std::to_string(fault->byte) +
                             " cannot be written in XML");
}

Writer::Writer() {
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
  const unsigned char classes = ClassesOf(value);
  if (classes & kCheckNeeded) CheckXmlText(value);
  out_ += ' ';
  out_ += qualifiedName;
  out_ += "=\"";
  if (classes & kAttributeEscaped)
    AppendEscaped(out_, value, AttributeEntity);
  else
    out_ += value;
  out_ += '"';
}

void Writer::Text(std::string_view utf8) {
  const unsigned char classes = ClassesOf(utf8);
  if (classes & kCheckNeeded) CheckXmlText(utf8);
  CloseStartTag();
  if (classes & kTextEscaped)
    AppendEscaped(out_, utf8, Entity);
  else
    out_ += utf8;
}

void Writer::Text(std::u16string_view utf16) {
  // Checked first, so nothing is written for a character XML cannot carry.
  // A surrogate is written as part of its pair, or alone as U+FFFD.
  for (const char16_t c : utf16)
    if (!IsXmlChar(c) && !IsSurrogate(c)) ThrowUnwritable(c);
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
