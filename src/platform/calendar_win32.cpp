#include "platform/calendar.h"

#include <iomanip>
#include <sstream>
#include <string_view>

namespace tolumbra {

namespace {

bool Digits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The offset glibc's %z takes: Z, +HH, +HHMM or +HH:MM (up to 99:59).
bool ReadOffset(std::string_view text, long& offset) {
  if (text == "Z") {
    offset = 0;
    return true;
  }
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return false;
  std::string_view minutes;
  if (text.size() == 5) minutes = text.substr(3);
  else if (text.size() == 6 && text[3] == ':') minutes = text.substr(4);
  else if (text.size() != 3) return false;
  const std::string_view hours = text.substr(1, 2);
  if (!Digits(hours) || !Digits(minutes)) return false;
  const long h = (hours[0] - '0') * 10 + (hours[1] - '0');
  const long m = minutes.empty() ? 0 : (minutes[0] - '0') * 10 + (minutes[1] - '0');
  if (m > 59) return false;
  offset = (text[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  return true;
}

}  // namespace

bool ReadCalendarTime(const std::string& text, const char* format, std::tm& tm, long& offset) {
  tm = {};
  tm.tm_isdst = -1;
  offset = 0;
  std::string_view pattern(format);
  const bool withOffset = pattern.ends_with("%z");
  if (withOffset) pattern.remove_suffix(2);
  // std::get_time reads the conversions strptime does; the offset, which it
  // lacks, is the text after them. It stops without failing where the text
  // ends before the format: a last character no conversion takes makes it
  // fail there instead.
  std::istringstream in(text + '\x7f');
  in >> std::get_time(&tm, std::string(pattern).c_str());
  if (in.fail()) return false;
  const auto at = static_cast<size_t>(in.tellg());
  if (at > text.size()) return false;
  const std::string rest = text.substr(at);
  if (withOffset) return ReadOffset(rest, offset);
  return rest.empty();
}

int64_t UtcSeconds(std::tm& tm) { return static_cast<int64_t>(::_mkgmtime(&tm)); }

}  // namespace tolumbra
