/*
 * Checks that Trim strips bytes up to the space by default, or just the named ones when given a
 * set.
 */
#include "platform/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace tolumbra {
namespace {

TEST(Trim, RemovesBytesUpToSpaceFromBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // Bytes from 0x80 up must stay: compared as signed char, 0x80 would be -128 and count as below
  // the space.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {std::string("\0\x01 42\x1F\x20", 6), "42"},
      {" a b ", "a b"},
      {"\x80x\xA0", "\x80x\xA0"},
      {" \xD8\xB3 ", "\xD8\xB3"},
      {"!", "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trim(c.text), c.trimmed);
  }
}

TEST(Trim, RemovesOnlyTheNamedBlanksFromBothEndsOnly) {
  struct Case {
    std::string text;
    std::string blanks;
    std::string trimmed;
  };
  // The literals are split after \x01 because a hex escape takes in all hex digits that follow.
  const Case cases[] = {
      {" \t09120000001\t ", " \t", "09120000001"},
      {"\x01" "0912\r", " \t", "\x01" "0912\r"},  // other control characters stay
      {"text/xml \r\n", " \t\r\n", "text/xml"},
      {" a \t b ", " \t", "a \t b"},
      {"  ", " ", ""},
      {"x", "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trim(c.text, c.blanks), c.trimmed);
  }
}

}  // namespace
}  // namespace tolumbra
