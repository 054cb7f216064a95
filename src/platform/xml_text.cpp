#include "platform/xml_text.h"

#include <cstdio>

namespace tolumbra::xml {
namespace {

// The length of the well-formed UTF-8 sequence at `s[i]` and its code point
// (surrogates included, so that they can be named); 0 when the bytes there
// are not one (a stray continuation byte, a truncated or overlong sequence,
// a code point past U+10FFFF).
size_t DecodeOne(std::string_view s, size_t i, char32_t& cp) noexcept {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t j = 1; j < len; ++j) {
    const auto c = static_cast<unsigned char>(s[i + j]);
    if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

std::optional<TextFault> FindTextFault(std::string_view utf8) noexcept {
  size_t character = 0;
  for (size_t i = 0; i < utf8.size();) {
    ++character;
    char32_t cp = 0;
    const size_t len = DecodeOne(utf8, i, cp);
    if (len == 0) return TextFault{TextFault::Kind::kInvalidUtf8, 0, i + 1, character};
    if (!IsXmlChar(cp)) return TextFault{TextFault::Kind::kCharacter, cp, i + 1, character};
    i += len;
  }
  return std::nullopt;
}

std::optional<std::string> XmlTextProblem(std::string_view utf8) {
  const auto fault = FindTextFault(utf8);
  if (!fault) return std::nullopt;
  if (fault->kind == TextFault::Kind::kInvalidUtf8)
    return "invalid UTF-8 at byte " + std::to_string(fault->byte);
  const char32_t c = fault->codePoint;
  const char* what = c < 0x20 ? "control character" : (c >= 0xD800 && c <= 0xDFFF) ? "surrogate"
                                                                                     : "non-character";
  char codePoint[16];
  std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(c));
  return std::string(what) + " " + codePoint + " at character " + std::to_string(fault->character);
}

}  // namespace tolumbra::xml
