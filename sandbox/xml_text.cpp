#include "sandbox/xml_text.h"

#include "platform/utf.h"

namespace tolumbra::sandbox {

std::string XmlSafeText(std::string_view utf8) {
  // The round trip through UTF-16 already turns invalid bytes into U+FFFD.
  std::u16string wide = Utf8ToUtf16(utf8);
  for (char16_t& c : wide) {
    const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
    if (control || c == 0xFFFE || c == 0xFFFF) c = u'\uFFFD';
  }
  return Utf16ToUtf8(wide);
}

}  // namespace tolumbra::sandbox
