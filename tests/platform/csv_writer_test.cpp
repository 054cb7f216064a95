/*
 * Checks how a single CSV field is written: when it gets quotes, and how text that a spreadsheet
 * would take for a formula is marked as text.
 */
#include "platform/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tolumbra::csv {
namespace {

TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string text;
    char separator;
    std::string written;
  };
  // What needs quotes depends on the separator: "a,b" is quoted with a comma and left bare with a
  // semicolon.
  const Case cases[] = {
      {"0912", ',', "0912"},
      {"", ',', ""},
      {"a,b", ',', "\"a,b\""},
      {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
      {"two\nlines", ',', "\"two\nlines\""},
      {"cr\rhere", ',', "\"cr\rhere\""},
      {" padded ", ',', "\" padded \""},
      {"a;b", ';', "\"a;b\""},
      {"a,b", ';', "a,b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Field(c.text, c.separator), c.written);
  }
}

TEST(CsvWriter, TextFieldKeepsFormulasText) {
  struct Case {
    std::string text;
    std::string written;
  };
  // The apostrophe goes in before quoting, so "=a,b" ends with it inside the quotes. Only the
  // first character decides: "0912=1" stays as it is.
  const Case cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+989120000001", "'+989120000001"},
      {"-1", "'-1"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"=a,b", "\"'=a,b\""},
      {"0912=1", "0912=1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextField(c.text), c.written);
  }
}

}  // namespace
}  // namespace tolumbra::csv
