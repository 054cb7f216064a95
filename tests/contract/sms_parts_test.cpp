#include "contract/sms_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace tolumbra {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct PartsCase {
  std::string name, text;
  int64_t parts, units;
  bool gsm;
};

TEST(CountParts, FollowsTheGsmAndUcs2Limits) {
  const std::string persian = "سلام دوست عزیز";  // 14 characters
  const PartsCase cases[] = {
      {"empty", "", 1, 0, true},
      {"ascii", "Hello from Tolumbra", 1, 19, true},
      {"gsm specials", "@£$¥èéùìòÇØøÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ ¤", 1, 31, true},
      {"more gsm", "¡ÄÖÑÜ§¿äöñüà\n\r", 1, 14, true},
      {"escapes count two", "^{}\\[~]|€\f", 1, 20, true},
      {"160 in one part", Repeat("a", 160), 1, 160, true},
      {"161 split", Repeat("a", 161), 2, 161, true},
      {"153 twice", Repeat("a", 306), 2, 306, true},
      {"153 twice and one", Repeat("a", 307), 3, 307, true},
      {"80 escapes are 160", Repeat("€", 80), 1, 160, true},
      // An escape is not split from its character: the pair after 152
      // septets opens the second part, and one septet is left for a third.
      {"escape at a part's end", Repeat("a", 152) + "€" + Repeat("a", 152), 3, 306, true},
      {"backtick is not gsm", "`", 1, 1, false},
      {"tab is not gsm", "a\tb", 1, 3, false},
      {"persian", persian, 1, 14, false},
      {"persian 70", Repeat("س", 70), 1, 70, false},
      {"persian 71", Repeat("س", 71), 2, 71, false},
      {"ucs-2 67 twice", Repeat("س", 134), 2, 134, false},
      {"ucs-2 67 twice and one", Repeat("س", 135), 3, 135, false},
      {"one non-gsm letter makes it ucs-2", Repeat("a", 100) + "ç", 2, 101, false},
      {"emoji counts two", "ok 😀", 1, 5, false},
      {"35 emoji are 70", Repeat("😀", 35), 1, 70, false},
      {"36 emoji are 72", Repeat("😀", 36), 2, 72, false},
      // A surrogate pair is not split: after 66 units the emoji opens the
      // second part, and one unit is left for a third.
      {"emoji at a part's end", Repeat("س", 66) + "😀" + Repeat("س", 66), 3, 134, false},
      {"invalid utf-8 is ucs-2", "a\xFF", 1, 2, false},
  };
  for (const auto& c : cases) {
    const SmsParts got = CountParts(c.text);
    EXPECT_EQ(got.parts, c.parts) << c.name;
    EXPECT_EQ(got.units, c.units) << c.name;
    EXPECT_EQ(got.gsm, c.gsm) << c.name;
    // The same text held as UTF-16 counts the same.
    const SmsParts wide = CountParts(std::u16string_view(Utf8ToUtf16(c.text)));
    EXPECT_EQ(wide.parts, c.parts) << c.name << " as UTF-16";
    EXPECT_EQ(wide.units, c.units) << c.name << " as UTF-16";
    EXPECT_EQ(wide.gsm, c.gsm) << c.name << " as UTF-16";
  }
}

TEST(CountParts, UnpairedSurrogateIsOneUcs2Unit) {
  const std::u16string text = std::u16string(69, u'a') + char16_t{0xD83D};
  const SmsParts got = CountParts(std::u16string_view(text));
  EXPECT_EQ(got.parts, 1);
  EXPECT_EQ(got.units, 70);
  EXPECT_FALSE(got.gsm);
}

}  // namespace
}  // namespace tolumbra
