#pragma once

// When a scheduled campaign is to be delivered: the time an operator writes,
// read into Unix seconds for the calls' unixdate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::campaign {

// ISO 8601 with seconds optional, e.g. 2027-03-01T09:30:00+03:30,
// 2027-03-01T06:00Z, or without an offset (local time); or
// "YYYY-MM-DD HH:MM" in the local time zone. nullopt for any other text.
std::optional<int64_t> ReadScheduleTime(std::string_view text);

// Why `at` cannot be a campaign's time, seen at `now`: in the past, or more
// than a year ahead; nullopt when it can.
std::optional<std::string> ScheduleProblem(int64_t at, int64_t now);

}  // namespace tolumbra::campaign
