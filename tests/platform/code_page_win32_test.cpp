// The Windows code pages: the user's ANSI code page as the system one, and
// names mapped to Windows code page numbers. scripts/test-windows runs these
// under Wine once for a Persian and once for an English locale and names the
// ANSI code page it expects in TOLUMBRA_TEST_ACP.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/exception.h"

namespace tolumbra {
namespace {

TEST(CodePageWin32, SystemCodePageIsTheUsersAnsiCodePage) {
  if (const char* expected = std::getenv("TOLUMBRA_TEST_ACP"))
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected))) << "the locale did not take effect";
  EXPECT_EQ(CodePage::System().Name(), "CP" + std::to_string(GetACP()));
}

// The message box's start-up words (test, service, soap) as the window holds
// them: their Windows-1256 bytes on a Persian system, "?" for each letter
// where the code page has no Persian.
TEST(CodePageWin32, StartUpWordsInTheSystemCodePage) {
  const std::vector<std::u16string> words = {u"\u062A\u0633\u062A", u"\u0633\u0631\u0648\u064A\u0633",
                                             u"\u0633\u0648\u0627\u067E"};
  const std::map<UINT, std::vector<std::string>> held = {
      {1256, {"\xCA\xD3\xCA", "\xD3\xD1\xE6\xED\xD3", "\xD3\xE6\xC7\x81"}},
      {1252, {"???", "?????", "????"}},
  };
  const auto found = held.find(GetACP());
  if (found == held.end()) GTEST_SKIP() << "no expectation for code page " << GetACP();
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CodePage::System().FromWide(words[i]), found->second[i]);
  }
  if (GetACP() == 1256)
    EXPECT_EQ(CodePage::System().ToWide("\xD3\xD1\xE6\xED\xD3"), words[1]);
}

// Windows would write a look-alike ("A" for U+0100, "8" for infinity);
// a character the code page cannot hold becomes "?".
TEST(CodePageWin32, NoLookAlikeForWhatTheCodePageCannotHold) {
  EXPECT_EQ(CodePage("CP1252").FromWide(u"\u0100\u221Ex"), "??x");
  EXPECT_EQ(CodePage("WINDOWS-1256").FromWide(u"\u0100\u0633"), "?\xD3");
}

TEST(CodePageWin32, UnknownNamesFail) {
  for (const char* name : {"CP99999", "WINDOWS-", "CP", "UTF-16", "", "1256x", "CP123456"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(CodePage{name}, Exception);
  }
}

}  // namespace
}  // namespace tolumbra
