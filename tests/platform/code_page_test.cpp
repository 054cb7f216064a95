/*
 * Checks conversion between the bytes of a named code page and UTF-16, in both directions, against
 * literal values. Tables and single calls cover text that converts exactly; separate tests fix
 * what stands in for text that does not. The two directions differ there: a character with no
 * place in the page becomes a question mark, an undecodable byte becomes U+FFFD. A bad name fails
 * on construction, before there is a page to convert with.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "platform/exception.h"

namespace tolumbra {
namespace {

#ifndef _WIN32
// On Windows the system code page is the ANSI one (code_page_win32_test.cpp).
TEST(CodePage, SystemCodePageIsUtf8) {
  EXPECT_EQ(CodePage::System().Name(), "UTF-8");
  EXPECT_EQ(CodePage::System().ToWide("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"), u"\u0633\u0644\u0627\u0645");
  EXPECT_EQ(CodePage::System().FromWide(u"\u0633\U0001F600"), "\xD8\xB3\xF0\x9F\x98\x80");
}
#endif

TEST(CodePage, ConvertsBothWays) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"UTF-8", "Salam \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xDA\xAF", u"Salam \u0633\u0644\u0627\u0645 \u06AF"},
      {"UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"WINDOWS-1256", "Salam \xD3\xE1\xC7\xE3 \x90", u"Salam \u0633\u0644\u0627\u0645 \u06AF"},
      {"WINDOWS-1256", "", u""},
      // Other spellings of the names, and the ISO pages.
      {"windows-1256", "\xD3\x81", u"\u0633\u067E"},
      {"CP1256", "\xD3\x81", u"\u0633\u067E"},
      {"ISO-8859-6", "\xD3", u"\u0633"},
      {"ISO-8859-1", "\xE9", u"\u00E9"},
      {"latin1", "\xE9", u"\u00E9"},
      {"utf8", "\xD8\xB3", u"\u0633"},
#ifdef _WIN32
      {"1256", "\xD3\x81", u"\u0633\u067E"},  // a Windows code page by its number
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const CodePage page(c.codePage);
    EXPECT_EQ(page.ToWide(c.bytes), c.wide);
    // The same row is used backwards, so a row may hold only bytes that survive the round trip;
    // undecodable bytes belong in the replacement test below.
    EXPECT_EQ(page.FromWide(c.wide), c.bytes);
  }
}

TEST(CodePage, CharacterTheCodePageCannotHoldBecomesQuestionMark) {
  const CodePage page("WINDOWS-1256");
  EXPECT_EQ(page.FromWide(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(page.FromWide(u"\u0416\u0633"), "?\xD3");
  EXPECT_EQ(page.FromWide(u"a\U0001F600b"), "a?b");  // one character, one replacement
}

TEST(CodePage, BytesThatDoNotDecodeBecomeReplacementCharacter) {
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  EXPECT_EQ(CodePage("UTF-8").ToWide("a\xFF" "b"), u"a\uFFFDb");
  // 0xD8 opens a two-byte sequence, and here the text ends before its second byte.
  EXPECT_EQ(CodePage("UTF-8").ToWide("\xD8"), u"\uFFFD");
}

TEST(CodePage, UnknownCodePageFails) { EXPECT_THROW(CodePage("NO-SUCH-PAGE-42"), Exception); }

}  // namespace
}  // namespace tolumbra
