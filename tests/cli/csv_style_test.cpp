/*
 * Checks that CsvStyle::ForSpreadsheet chooses the separator by the locale's decimal point and
 * asks for a byte order mark, while a default CsvStyle has a comma and no mark.
 */
#include <gtest/gtest.h>

#include <locale>

#include "cli/campaign_report.h"

namespace tolumbra::cli {
namespace {

// A locale whose numbers are written as the user's are, by decimal separator.
class DecimalPoint final : public std::numpunct<char> {
 public:
  explicit DecimalPoint(char point) : point_(point) {}

 protected:
  char do_decimal_point() const override { return point_; }

 private:
  char point_;
};

TEST(CsvStyle, ASpreadsheetSplitsAtSemicolonsWhereTheDecimalSeparatorIsAComma) {
  const struct {
    char point;
    char separator;
  } cases[] = {{',', ';'}, {'.', ','}, {'/', ','}};
  for (const auto& c : cases) {
    // The locale owns the facet and deletes it. A point of '/' gives a comma, as '.' does.
    const CsvStyle style =
        CsvStyle::ForSpreadsheet(std::locale(std::locale::classic(), new DecimalPoint(c.point)));
    EXPECT_EQ(style.separator, c.separator) << c.point;
    EXPECT_TRUE(style.byteOrderMark) << c.point;
  }
  const CsvStyle plain;
  EXPECT_EQ(plain.separator, ',');
  EXPECT_FALSE(plain.byteOrderMark);
}

}  // namespace
}  // namespace tolumbra::cli
