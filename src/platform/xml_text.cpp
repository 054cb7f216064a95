#include "platform/xml_text.h"

#include <cstdio>

#include "platform/utf.h"

namespace tolumbra::xml {

std::optional<TextFault> FindTextFault(std::string_view utf8) noexcept {
  size_t character = 0;
  for (size_t i = 0; i < utf8.size();) {
    ++character;
    // Surrogates decode, so that they are named as characters XML cannot carry.
    const Utf8Sequence seq = DecodeUtf8(utf8.substr(i), true);
    const char32_t cp = seq.codePoint;
    if (seq.length == 0) return TextFault{TextFault::Kind::kInvalidUtf8, 0, i + 1, character};
    if (!IsXmlChar(cp)) return TextFault{TextFault::Kind::kCharacter, cp, i + 1, character};
    i += seq.length;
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
