#pragma once

// Times as the tool shows them to a person: in the local time zone, with its
// offset. JSON and CSV keep UTC (campaign_report.h's TimeText).

#include <cstdint>
#include <string>

namespace tolumbra::cli {

// "2027-03-01 09:30:00 +03:30".
std::string LocalTimeText(int64_t unixSeconds);

}  // namespace tolumbra::cli
