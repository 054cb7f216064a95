/*
 * Fixes the rules for reading signed integers of a given bit width from text and for writing them
 * back. Leading spaces, one sign and then decimal digits, or hex digits after $, x or 0x, are
 * accepted, and anything left over makes the conversion fail. TryParseInteger reports failure
 * through its result and ParseInteger through an exception, while the output of IntegerText is
 * parsed again to prove the round trip.
 */
#include "platform/integer_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "platform/exception.h"

namespace tolumbra {
namespace {

TEST(IntegerText, ParsingRule) {
  struct Case {
    const char* text;
    int bits;
    std::optional<int64_t> value;  // nullopt: does not convert
  };
  constexpr auto kMin64 = std::numeric_limits<int64_t>::min();
  constexpr auto kMax64 = std::numeric_limits<int64_t>::max();
  // Decimal text must lie in the signed range, but hex digits fill the bit pattern of the width:
  // $FFFFFFFF in 32 bits is -1, while $100000000 needs a 33rd bit and fails. A minus sign still
  // applies to hex, so -$10 is -16.
  const Case cases[] = {
      {"0", 32, 0},
      {"-0", 32, 0},
      {"42", 32, 42},
      {"+42", 32, 42},
      {"-42", 32, -42},
      {"00012", 32, 12},
      {"   7", 32, 7},
      {"  -7", 32, -7},
      {"7 ", 32, std::nullopt},
      {"\t7", 32, std::nullopt},
      {"- 7", 32, std::nullopt},
      {"", 32, std::nullopt},
      {" ", 32, std::nullopt},
      {"-", 32, std::nullopt},
      {"+-1", 32, std::nullopt},
      {"1e3", 32, std::nullopt},
      {"1.0", 32, std::nullopt},
      {"\xD9\xA3", 32, std::nullopt},  // ARABIC-INDIC DIGIT THREE
      {"2147483647", 32, 2147483647},
      {"2147483648", 32, std::nullopt},
      {"-2147483648", 32, -2147483648LL},
      {"-2147483649", 32, std::nullopt},
      {"9223372036854775807", 64, kMax64},
      {"9223372036854775808", 64, std::nullopt},
      {"-9223372036854775808", 64, kMin64},
      {"-9223372036854775809", 64, std::nullopt},
      {"32767", 16, 32767},
      {"32768", 16, std::nullopt},
      {"-32768", 16, -32768},
      {"$FF", 32, 255},
      {"$ff", 32, 255},
      {"x1F", 32, 31},
      {"X1f", 32, 31},
      {"0x10", 32, 16},
      {"0X10", 32, 16},
      {"-$10", 32, -16},
      {" +0x7FFFFFFF", 32, 2147483647},
      {"$FFFFFFFF", 32, -1},
      {"$100000000", 32, std::nullopt},
      {"$FFFFFFFFFFFFFFFF", 64, -1},
      {"$8000000000000000", 64, kMin64},
      {"$10000000000000000", 64, std::nullopt},
      {"$", 32, std::nullopt},
      {"0x", 32, std::nullopt},
      {"$G", 32, std::nullopt},
      {"0x-1", 32, std::nullopt},
      {"$1 ", 32, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.bits) + " bits");
    // No case expects this number, so a call that reports success without storing a result fails
    // the comparison below.
    int64_t value = 12345;
    const bool ok = TryParseInteger(c.text, c.bits, value);
    EXPECT_EQ(ok, c.value.has_value());
    if (ok && c.value) {
      EXPECT_EQ(value, *c.value);
    }
  }
}

TEST(IntegerText, FailureNamesTheText) {
  for (const char* text : {"", "abc", " 1 2", "\xD8\xB3"}) {
    SCOPED_TRACE(text);
    try {
      ParseInteger(text, 32);
      ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
      // The message quotes the input as it was given, with its leading space and non-ASCII bytes
      // intact.
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(ParseInteger("-5", 64), -5);
}

TEST(IntegerText, DecimalTextOfValues) {
  struct Case {
    int64_t value;
    const char* text;
  };
  // The smallest 64-bit value has no positive counterpart, so code that negates first and then
  // writes digits would overflow on it.
  const Case cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {-32768, "-32768"},
                        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
                        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"}};
  for (const Case& c : cases) {
    EXPECT_EQ(IntegerText(c.value), c.text);
    int64_t back = 0;
    EXPECT_TRUE(TryParseInteger(c.text, 64, back));
    EXPECT_EQ(back, c.value);
  }
}

}  // namespace
}  // namespace tolumbra
