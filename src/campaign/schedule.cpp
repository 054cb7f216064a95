#include "campaign/schedule.h"

#include <ctime>

#include "platform/calendar.h"

namespace tolumbra::campaign {

namespace {

constexpr int64_t kYear = 365 * 24 * 3600;

// The whole of `text` read with strptime's `format`; false when some is left.
bool ReadWith(const std::string& text, const char* format, std::tm& tm, long& offset) {
  return ReadCalendarTime(text, format, tm, offset);
}

// strptime takes any day up to 31 and seconds up to 61, which timegm would
// roll over into another day or minute: a date and time exist when the
// calendar gives them back unchanged.
bool Exists(const std::tm& tm) {
  std::tm copy = tm;
  UtcSeconds(copy);
  return copy.tm_year == tm.tm_year && copy.tm_mon == tm.tm_mon && copy.tm_mday == tm.tm_mday &&
         copy.tm_hour == tm.tm_hour && copy.tm_min == tm.tm_min && copy.tm_sec == tm.tm_sec;
}

// Offsets are clock readings of at most 23:59 (glibc's %z takes up to 99:59).
bool IsOffset(long offset) { return offset > -24 * 3600 && offset < 24 * 3600; }

}  // namespace

std::optional<int64_t> ReadScheduleTime(std::string_view input) {
  const std::string text(input);
  std::tm tm{};
  long offset = 0;
  // With an offset (glibc's %z takes Z, +HH, +HHMM and +HH:MM): UTC from it.
  for (const char* format : {"%Y-%m-%dT%H:%M:%S%z", "%Y-%m-%dT%H:%M%z"})
    if (ReadWith(text, format, tm, offset)) {
      if (!Exists(tm) || !IsOffset(offset)) return std::nullopt;
      return UtcSeconds(tm) - offset;
    }
  for (const char* format : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M"})
    if (ReadWith(text, format, tm, offset)) {
      if (!Exists(tm)) return std::nullopt;
      const std::time_t t = std::mktime(&tm);
      if (t == static_cast<std::time_t>(-1)) return std::nullopt;
      return static_cast<int64_t>(t);
    }
  return std::nullopt;
}

std::optional<std::string> ScheduleProblem(int64_t at, int64_t now) {
  if (at <= now) return "is in the past";
  if (at - now > kYear) return "is more than a year ahead";
  return std::nullopt;
}

}  // namespace tolumbra::campaign
