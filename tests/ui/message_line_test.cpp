/*
 * Checks how message lines are decoded and joined. Decoding turns "+" into a space and "%" escapes
 * into bytes, working on bytes rather than characters. Building a message decodes each line by
 * itself and ends it with a carriage return, leaving out one empty line at the end.
 */
#include "ui/message_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolumbra {
namespace {

struct DecodeCase {
  std::string line;
  std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << '\'' << c.line << '\''; }

class DecodeMessageLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMessageLineTest, DecodesAsTheOperatorTypedIt) {
  EXPECT_EQ(DecodeMessageLine(GetParam().line), GetParam().decoded);
}

// An escape takes the two characters after "%" even when they are not hex. In "50%off" it swallows
// "of" and leaves "50f"; in "%%41" it swallows "%4" and leaves "1". A plus sign produced by "%2B"
// is not turned into a space.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecodeMessageLineTest,
    ::testing::Values(DecodeCase{"a+b%20c", "a b c"}, DecodeCase{"%2B", "+"},
                    DecodeCase{"100%", "100"}, DecodeCase{"50%off", "50f"},
                    DecodeCase{"%41%zz%41", "AA"}, DecodeCase{"%%41", "1"},
                    DecodeCase{"%d3%e6", "\xD3\xE6"}, DecodeCase{"+98 912", " 98 912"},
                    DecodeCase{"%2B98", "+98"}, DecodeCase{"", ""}, DecodeCase{"plain", "plain"}));

// Edge cases of the escape: cut short by the end of the line, zero or invalid values, and bytes
// outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    Escapes, DecodeMessageLineTest,
    ::testing::Values(DecodeCase{"%4", "\x04"},              // one digit only at the very end
                    DecodeCase{"%00x", "x"},               // value 0 is dropped
                    DecodeCase{"%0", ""},                  // 0 at the end too
                    DecodeCase{"%ff%FF%Ab", "\xFF\xFF\xAB"},  // either letter case
                    DecodeCase{"%+41", "1"},               // "+" is a space first: not hex
                    DecodeCase{"%g1x", "x"},               // skipped even when invalid
                    DecodeCase{"a%", "a"},                 // empty escape at the end
                    DecodeCase{"%%%", ""},                 // "%%" escape then empty escape
                    DecodeCase{"%41%42%43", "ABC"},
                    DecodeCase{"%D8%B3", "\xD8\xB3"},      // a Persian letter in UTF-8
                    DecodeCase{"%0A%0d", "\n\r"},          // control bytes pass
                    DecodeCase{"\xD8\xB3%20", "\xD8\xB3 "}  // other bytes copied unchanged
                    ));

struct BuildCase {
  // Also used as the test's name suffix, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> lines;
  std::string message;
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildMessageTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildMessageTest, EndsEveryCountedLineWithACarriageReturn) {
  EXPECT_EQ(BuildMessage(GetParam().lines), GetParam().message);
}

// Only one empty line is dropped, and only at the end: "a", "", "" gives "a\r\r". Decoding comes
// before joining. If "a%" and "41" were joined first, the escape would swallow the carriage return
// and the "4", leaving "a1" at the start.
INSTANTIATE_TEST_SUITE_P(
    Lines, BuildMessageTest,
    ::testing::Values(
        BuildCase{"Empty", {}, ""},
        BuildCase{"OneEmptyLine", {""}, ""},
        BuildCase{"OneLine", {"a"}, "a\r"},
        BuildCase{"FinalLineBreakAddsNothing", {"a", "b", ""}, "a\rb\r"},
        BuildCase{"InnerEmptyLineCounts", {"a", "", "b"}, "a\r\rb\r"},
        BuildCase{"OnlyTheLastEmptyLineIsDropped", {"a", "", ""}, "a\r\r"},
        BuildCase{"EachLineDecoded", {"%2B98+912", "x%20y"}, "+98 912\rx y\r"},
        BuildCase{"EscapesDoNotCrossLines", {"a%", "41"}, "a\r41\r"},
        BuildCase{"ThreePersianWords",
                  {"\xD8\xAA\xD8\xB3\xD8\xAA", "\xD8\xB3\xD8\xB1\xD9\x88\xD9\x8A\xD8\xB3",
                   "\xD8\xB3\xD9\x88\xD8\xA7\xD9\xBE"},
                  "\xD8\xAA\xD8\xB3\xD8\xAA\r\xD8\xB3\xD8\xB1\xD9\x88\xD9\x8A\xD8\xB3\r"
                  "\xD8\xB3\xD9\x88\xD8\xA7\xD9\xBE\r"}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolumbra
