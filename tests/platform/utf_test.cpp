/*
 * Checks the conversions between UTF-8 and UTF-16 and the decoder of single sequences with tables
 * of valid and broken input. Broken input is never an error in the conversions: each invalid part
 * becomes U+FFFD. DecodeUtf8 reports the size of that part instead.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

namespace tolumbra {
namespace {

TEST(Utf, Utf8ToUtf16) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
  };
  // One replacement stands for the longest start of a valid sequence: E2 82 is one, cut short by
  // "z". A0 cannot follow ED, so in ED A0 80 each byte is replaced by itself.
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xD8\xB3", u"\u0633"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes to a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"invalid lead byte", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"truncated sequence is one replacement", "\xE2\x82z", u"\uFFFDz"},
      {"truncated at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
      {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide);
  }
}

TEST(Utf, Utf16ToUtf8) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string utf8;
  };
  // EF BF BD is U+FFFD in UTF-8. The literal before "b" is split because b is a hex digit and
  // would join the escape.
  const Case cases[] = {
      {"ascii", u"abc", "abc"},
      {"persian", u"\u0633\u0644\u0627\u0645", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"surrogate pair is one four-byte sequence", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"unpaired high surrogate", u"a\xD83D" u"b", "a\xEF\xBF\xBD" "b"},
      {"unpaired low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
  }
}

TEST(DecodeUtf8, ReadsOneSequenceOrMeasuresTheInvalidPart) {
  struct Case {
    std::string text;
    // Passed to DecodeUtf8; true accepts the code points D800 to DFFF.
    bool surrogates;
    char32_t codePoint;
    size_t length;
    // Bytes in the invalid part, 0 when a sequence was read. In each case just one of `length` and
    // `invalid` is non-zero.
    size_t invalid;
  };
  const Case cases[] = {
      {"a", false, U'a', 1, 0},
      {"\xD8\xB3x", false, 0x633, 2, 0},
      {"\xF0\x9F\x98\x80", false, 0x1F600, 4, 0},
      {"\xED\xA0\x80", false, 0, 0, 1},       // a surrogate, refused...
      {"\xED\xA0\x80", true, 0xD800, 3, 0},   // ...or named
      {"\xE2\x82", false, 0, 0, 2},            // cut short at the end
      {"\xE2\x82x", false, 0, 0, 2},
      {"\xC0\xAF", false, 0, 0, 1},            // overlong
      {"\x80", true, 0, 0, 1},                 // a stray continuation byte
      {"\xF4\x90\x80\x80", false, 0, 0, 1},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Utf8Sequence seq = DecodeUtf8(c.text, c.surrogates);
    EXPECT_EQ(seq.codePoint, c.codePoint);
    EXPECT_EQ(seq.length, c.length);
    EXPECT_EQ(seq.invalid, c.invalid);
  }
}

}  // namespace
}  // namespace tolumbra
