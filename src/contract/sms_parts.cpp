#include "contract/sms_parts.h"

#include <string>

#include "platform/utf.h"

namespace tolumbra {

namespace {

// The default alphabet's characters beyond ASCII's letters and digits.
constexpr std::u16string_view kGsmBasic =
    u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./:;<=>?¡ÄÖÑÜ§¿äöñüà";
// The extension table: each is sent as an escape and a septet.
constexpr std::u16string_view kGsmExtension = u"\f^{}\\[~]|€";

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Septets a character takes in the GSM alphabet; 0 when it has none.
int Septets(char16_t c) {
  if (IsAsciiAlnum(c) || kGsmBasic.find(c) != std::u16string_view::npos) return 1;
  if (kGsmExtension.find(c) != std::u16string_view::npos) return 2;
  return 0;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Units of the character that starts at `i`, which steps past it.
int Width(std::u16string_view units, size_t& i, bool gsm) {
  const char16_t c = units[i++];
  if (gsm) return Septets(c);
  // A surrogate pair is one character of two units: it stays in one part.
  if (IsHighSurrogate(c) && i < units.size()) {
    ++i;
    return 2;
  }
  return 1;
}

// Parts for a text of `total` units, no character split between two parts.
int64_t Fill(std::u16string_view units, bool gsm, int64_t total, int64_t single,
             int64_t perPart) {
  if (total <= single) return 1;
  int64_t parts = 1, used = 0;
  for (size_t i = 0; i < units.size();) {
    const int w = Width(units, i, gsm);
    if (used + w > perPart) {
      ++parts;
      used = 0;
    }
    used += w;
  }
  return parts;
}

}  // namespace

SmsParts CountParts(std::string_view text) { return CountParts(std::u16string_view(Utf8ToUtf16(text))); }

SmsParts CountParts(std::u16string_view units) {
  SmsParts result;
  for (char16_t c : units) {
    const int w = Septets(c);
    if (w == 0) {
      result.gsm = false;
      break;
    }
    result.units += w;
  }
  if (!result.gsm) result.units = static_cast<int64_t>(units.size());
  result.parts = result.gsm ? Fill(units, true, result.units, 160, 153)
                            : Fill(units, false, result.units, 70, 67);
  return result;
}

}  // namespace tolumbra
