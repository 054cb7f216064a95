#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolumbra {

// One UTF-8 sequence read at the start of a text that is not empty.
struct Utf8Sequence {
  char32_t codePoint = 0;
  size_t length = 0;   // bytes of the well-formed sequence; 0 when there is none
  size_t invalid = 0;  // when there is none: bytes of the maximal invalid subpart, 1 at least
};
// A surrogate code point is well-formed only with `surrogates` (so that it
// can be named rather than replaced).
Utf8Sequence DecodeUtf8(std::string_view text, bool surrogates) noexcept;

// UTF-8 to UTF-16. Invalid byte sequences become U+FFFD, one per maximal
// invalid subpart, so no input is ever rejected.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; an unpaired
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends the UTF-8 form of UTF-16 text (a surrogate pair as one four-byte
// sequence, an unpaired surrogate as U+FFFD), sized first and then written
// through a pointer. An ASCII unit takes `asciiLength(c)` bytes, written by
// `writeAscii(c, p)`, which returns the end: itself, or an escape for it.
template <typename AsciiLength, typename WriteAscii>
void AppendUtf16AsUtf8(std::string& out, std::u16string_view in, AsciiLength asciiLength,
                       WriteAscii writeAscii) {
  const size_t n = in.size();
  auto isPair = [&](size_t i) {
    return in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
  };
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = in[i];
    if (c < 0x80) {
      bytes += asciiLength(c);
    } else if (c < 0x800) {
      bytes += 2;
    } else if (isPair(i)) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // the rest of the plane, and a lone surrogate as U+FFFD
    }
  }
  const size_t at = out.size();
  out.resize(at + bytes);
  char* p = out.data() + at;
  for (size_t i = 0; i < n; ++i) {
    char32_t c = in[i];
    if (c < 0x80) {
      p = writeAscii(static_cast<char>(c), p);
      continue;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (isPair(i)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tolumbra
