/*
 * Reads and converts calendar times with the C library's own strptime and timegm.
 */
#include "platform/calendar.h"

namespace tolumbra {

bool ReadCalendarTime(const std::string& text, const char* format, std::tm& tm, long& offset) {
  tm = {};
  tm.tm_isdst = -1;
  const char* end = ::strptime(text.c_str(), format, &tm);
  // Stays 0 without %z, as tm was zeroed.
  offset = tm.tm_gmtoff;
  return end && *end == '\0';
}

int64_t UtcSeconds(std::tm& tm) { return static_cast<int64_t>(::timegm(&tm)); }

}  // namespace tolumbra
