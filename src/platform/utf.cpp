/*
 * Converts between UTF-8 and UTF-16, replacing what is malformed instead of failing. Utf8ToUtf16
 * steps through its input by the lengths DecodeUtf8 reports, while Utf16ToUtf8 leaves sizing and
 * writing to the header's template. DecodeUtf8 reads s[0] unchecked, so its caller must pass at
 * least one byte.
 */
#include "platform/utf.h"

namespace tolumbra {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view in) {
  // Sized first and written through a pointer: appending byte by byte cost
  // several times the conversion itself for long texts.
  std::string out;
  AppendUtf16AsUtf8(
      out, in, [](char16_t) { return size_t{1}; },
      [](char c, char* p) {
        *p = c;
        return p + 1;
      });
  return out;
}

Utf8Sequence DecodeUtf8(std::string_view s, bool surrogates) noexcept {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return {b, 1, 0};
  size_t len = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    // Below A0 the sequence would be an overlong form of a shorter one.
    if (b == 0xE0) lo = 0xA0;
    // ED A0 to ED BF would encode D800 to DFFF, the surrogates.
    if (b == 0xED && !surrogates) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    // F4 90 would already lie past U+10FFFF.
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {0, 0, 1};
  }
  size_t j = 1;
  for (; j < len && j < s.size(); ++j) {
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The loop stopped at byte j, which is not part of the bad sequence: E2 82 41 gives invalid = 2,
  // and 41 is read next as "A".
  if (j < len) return {0, 0, j};
  return {cp, len, 0};
}

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes.
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const Utf8Sequence seq = DecodeUtf8(in.substr(i), false);
    if (seq.length == 0) {
      out.push_back(0xFFFD);
      i += seq.invalid;
      continue;
    }
    char32_t cp = seq.codePoint;
    if (cp >= 0x10000) {
      // U+1F600 leaves F600 here: the high ten bits give D83D, the low ten DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += seq.length;
  }
  return out;
}

}  // namespace tolumbra
