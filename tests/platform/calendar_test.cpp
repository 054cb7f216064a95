// Dates and times read as strptime reads them, on every system.
#include <gtest/gtest.h>

#include "platform/calendar.h"

namespace tolumbra {
namespace {

// One text and the format it is read with. The two numbers count only where fits is true, and the
// offset only where the format ends in %z. The offset is not taken off utc: 10:20:30+03:30 expects
// the same 1799058030 as 10:20:30Z, with 3.5 * 3600 = 12600 beside it.
struct Case {
  const char* text;
  const char* format;
  bool fits;
  int64_t utc;  // of the fields read, as UTC
  long offset;
};

constexpr const char* kWithOffset = "%Y-%m-%dT%H:%M:%S%z";
constexpr const char* kMinutesWithOffset = "%Y-%m-%dT%H:%M%z";
constexpr const char* kPlain = "%Y-%m-%dT%H:%M:%S";
constexpr const char* kSpaced = "%Y-%m-%d %H:%M";

// 2027-01-04T10:20:30Z is 1799058030.
const Case kCases[] = {
    {"2027-01-04T10:20:30Z", kWithOffset, true, 1799058030, 0},
    {"2027-01-04T10:20:30+03:30", kWithOffset, true, 1799058030, 12600},
    {"2027-01-04T10:20:30+0330", kWithOffset, true, 1799058030, 12600},
    {"2027-01-04T10:20:30-05", kWithOffset, true, 1799058030, -18000},
    {"2027-01-04T10:20+03:30", kMinutesWithOffset, true, 1799058000, 12600},
    {"2027-01-04T10:20:30+3", kWithOffset, false, 0, 0},
    {"2027-01-04T10:20:30+03:3", kWithOffset, false, 0, 0},
    {"2027-01-04T10:20:30", kWithOffset, false, 0, 0},
    {"2027-01-04T10:20:30", kPlain, true, 1799058030, 0},
    {"2027-01-04T10:20:30 ", kPlain, false, 0, 0},
    {"2027-01-04T10:20:30x", kPlain, false, 0, 0},
    {"2027-01-04 10:20", kSpaced, true, 1799058000, 0},
    {"2027-01-04", kSpaced, false, 0, 0},
    {"tomorrow", kPlain, false, 0, 0},
};

TEST(CalendarTest, ReadsTheWholeTextOrNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " as " + c.format);
    std::tm tm{};
    // A value that no row expects, so an offset left unset by a %z format shows as a mismatch.
    long offset = 99;
    ASSERT_EQ(ReadCalendarTime(c.text, c.format, tm, offset), c.fits);
    if (!c.fits) continue;
    EXPECT_EQ(tm.tm_isdst, -1);
    if (std::string_view(c.format).ends_with("%z")) {
      EXPECT_EQ(offset, c.offset);
    }
    // Stands after the tm_isdst check because UtcSeconds may change the struct it is given, as the
    // next test shows.
    EXPECT_EQ(UtcSeconds(tm), c.utc);
  }
}

TEST(CalendarTest, UtcSecondsNormalisesTheFieldsAsTimegmDoes) {
  std::tm tm{};
  tm.tm_year = 2027 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 29;  // 2027 is no leap year: 1 March
  // Must run before the two checks below: the call itself rolls tm over to month 2 (March, counted
  // from 0) and day 1.
  EXPECT_EQ(UtcSeconds(tm), 1803859200);
  EXPECT_EQ(tm.tm_mon, 2);
  EXPECT_EQ(tm.tm_mday, 1);
}

}  // namespace
}  // namespace tolumbra
