#pragma once

// A campaign's rows as a table, one row of cells per journal row: the
// columns a report's CSV, its workbook and the window's export all have.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "campaign/journal.h"

namespace tolumbra::campaign {

// Empty, a whole number, or text as the journal has it (a time is its
// ISO 8601 text in UTC, "2027-03-01T06:00:00Z").
using ReportCell = std::variant<std::monostate, int64_t, std::string>;

// line, receiver, messageid, state, last_status, sent_at, status_at,
// number, text, parts, reason.
std::span<const std::string_view> ReportColumns();

// The cells of `row`, in the columns' order.
std::vector<ReportCell> ReportCells(const RowReport& row);

// "2027-03-01T06:00:00Z"
std::string ReportTime(int64_t unixSeconds);

}  // namespace tolumbra::campaign
