/*
 * Checks how typed text becomes a signed 64-bit message ID. Two tables, accepted and rejected
 * spellings, feed one test, which takes its branch from whether the row holds a value. A rejected
 * row must throw EConvertError with a message that quotes the text after trimming.
 */
#include "ui/message_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/exception.h"

namespace tolumbra {
namespace {

struct IdCase {
  std::string typed;
  std::optional<int64_t> value;  // nullopt: fails
  std::string failureText;       // the trimmed text the error names
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << '\'' << c.typed << '\''; }

class ParseMessageIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(ParseMessageIdTest, ParsesTrimmedTextOrNamesItInTheError) {
  const IdCase& c = GetParam();
  if (c.value) {
    EXPECT_EQ(ParseMessageId(c.typed), *c.value);
    return;
  }
  try {
    ParseMessageId(c.typed);
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    ADD_FAILURE() << "'" << c.typed << "' parsed";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'" + c.failureText + "' is not a valid integer value");
  }
}

// "$", "x" and "0x" in either case mean hexadecimal, so "$1F" is 16 + 15 = 31, and a sign goes
// before the prefix. Leading zeros do not mean octal: "0012" is 12.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseMessageIdTest,
    ::testing::Values(IdCase{"0012", 12, ""}, IdCase{"-5", -5, ""}, IdCase{"$1F", 31, ""},
                    IdCase{"0x1f", 31, ""}, IdCase{"X1f", 31, ""}, IdCase{"x10", 16, ""},
                    IdCase{"0X10", 16, ""}, IdCase{"+7", 7, ""}, IdCase{" 42 ", 42, ""},
                    IdCase{"\t42\r\n", 42, ""}, IdCase{"-$10", -16, ""},
                    IdCase{"9223372036854775807", INT64_MAX, ""},
                    IdCase{"-9223372036854775808", INT64_MIN, ""}));

// A prefix or sign without digits fails, and one past the largest value is an error, not a wrap to
// negative.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseMessageIdTest,
    ::testing::Values(IdCase{"12a", std::nullopt, "12a"}, IdCase{"", std::nullopt, ""},
                    IdCase{"   ", std::nullopt, ""}, IdCase{"1 2", std::nullopt, "1 2"},
                    IdCase{"$", std::nullopt, "$"}, IdCase{" 12a ", std::nullopt, "12a"},
                    IdCase{"0x", std::nullopt, "0x"}, IdCase{"+", std::nullopt, "+"},
                    IdCase{"1.5", std::nullopt, "1.5"}, IdCase{"$G", std::nullopt, "$G"},
                    IdCase{"9223372036854775808", std::nullopt, "9223372036854775808"},
                    // a no-break space is not trimmed
                    IdCase{"\xC2\xA0" "5", std::nullopt, "\xC2\xA0" "5"}));

}  // namespace
}  // namespace tolumbra
