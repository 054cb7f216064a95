#pragma once

// strptime and timegm, which Windows lacks, for reading dates and times.

#include <cstdint>
#include <ctime>
#include <string>

namespace tolumbra {

// Reads the whole of `text` with strptime's `format` into `tm` (tm_isdst
// -1); false when it does not fit or some is left. A format ending in "%z"
// takes Z, +HH, +HHMM or +HH:MM and gives the offset east of UTC in seconds.
bool ReadCalendarTime(const std::string& text, const char* format, std::tm& tm, long& offset);

// The seconds since 1970 of `tm` read as UTC, `tm` normalised (timegm).
int64_t UtcSeconds(std::tm& tm);

}  // namespace tolumbra
