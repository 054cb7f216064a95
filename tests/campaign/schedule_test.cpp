/*
 * Pins down how a start time given as text becomes Unix seconds, and which of those seconds a
 * campaign accepts. The fixture puts the process in a fixed zone before the reading test and
 * restores the old one after it, because times without an offset are read in the process's local
 * zone. The range test passes the current time in as a number, so it needs neither the fixture nor
 * the real clock.
 */
#include "campaign/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tolumbra::campaign {
namespace {

// A POSIX zone string needs no zone database: Tehran's +03:30, no DST.
class InTehran : public ::testing::Test {
 protected:
  // POSIX counts zone offsets westward, so -3:30 lies east of UTC and 09:30 local is 06:00Z. The
  // tzset call makes the C library take up the changed variable.
  void SetUp() override {
    // getenv points into the environment, which the setenv below may overwrite, so the value is
    // copied first.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "IRST-3:30", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(InTehran, ReadsIsoTimesWithOffsetsAndLocalTimes) {
  constexpr int64_t k0600Utc = 1803880800;  // 2027-03-01T06:00:00Z
  struct Case {
    const char* text;
    std::optional<int64_t> at;
  };
  const Case cases[] = {
      {"2027-03-01T06:00:00Z", k0600Utc},
      {"2027-03-01T06:00Z", k0600Utc},
      {"2027-03-01T09:30:00+03:30", k0600Utc},
      {"2027-03-01T09:30+0330", k0600Utc},
      {"2027-03-01T01:00:00-05:00", k0600Utc},
      {"2027-03-01T09:30:00", k0600Utc},  // no offset: local time
      {"2027-03-01 09:30", k0600Utc},
      {"2027-03-01 09:30:15", std::nullopt},
      {"2027-03-01", std::nullopt},
      {"tomorrow", std::nullopt},
      {"2027-03-01T06:00:00Z trailing", std::nullopt},
      {"", std::nullopt},
      // Days, times and offsets that do not exist are not rolled over.
      {"2027-02-28 09:30", 1803794400},
      {"2028-02-29 09:30", 1835416800},  // a leap year
      {"2027-02-29 09:30", std::nullopt},
      {"2027-02-30 09:30", std::nullopt},
      {"2027-04-31 09:30", std::nullopt},
      {"2027-04-31T06:00:00Z", std::nullopt},
      {"2027-03-01T06:00:59Z", k0600Utc + 59},
      {"2027-03-01T06:00:60Z", std::nullopt},
      {"2027-03-01T06:00:61Z", std::nullopt},
      {"2027-03-01T09:30:61", std::nullopt},
      {"2027-03-01T06:00:00+23:59", k0600Utc - 23 * 3600 - 59 * 60},
      {"2027-03-01T06:00:00-23:59", k0600Utc + 23 * 3600 + 59 * 60},
      {"2027-03-01T06:00:00+24:00", std::nullopt},
      {"2027-03-01T06:00+2400", std::nullopt},
      {"2027-03-01T06:00:00-24:00", std::nullopt},
      {"2027-03-01T06:00:00+99:00", std::nullopt},
      {"2027-03-01T06:00:00+03:60", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadScheduleTime(c.text), c.at) << c.text;
}

TEST(ScheduleProblem, RefusesThePastAndMoreThanAYearAhead) {
  // The accepted range excludes now itself and includes its far end: now + 31,536,000 seconds
  // passes, one second more does not.
  constexpr int64_t now = 1'800'000'000;
  EXPECT_EQ(ScheduleProblem(now - 1, now), "is in the past");
  EXPECT_EQ(ScheduleProblem(now, now), "is in the past");
  EXPECT_EQ(ScheduleProblem(now + 60, now), std::nullopt);
  EXPECT_EQ(ScheduleProblem(now + 365 * 86400, now), std::nullopt);
  EXPECT_EQ(ScheduleProblem(now + 365 * 86400 + 1, now), "is more than a year ahead");
}

}  // namespace
}  // namespace tolumbra::campaign
