#include "campaign/report_rows.h"

#include <chrono>
#include <cstdio>

#include "campaign/parts.h"

namespace tolumbra::campaign {

namespace {

constexpr std::string_view kColumns[] = {"line",      "receiver",  "messageid", "state",
                                         "last_status", "sent_at", "status_at", "number",
                                         "text",      "parts",     "reason"};

ReportCell NumberCell(const std::optional<int64_t>& n) {
  if (!n) return std::monostate{};
  return *n;
}

ReportCell TimeCell(const std::optional<int64_t>& t) {
  if (!t) return std::monostate{};
  return ReportTime(*t);
}

ReportCell TextCell(const std::string& text) {
  if (text.empty()) return std::monostate{};
  return text;
}

}  // namespace

std::span<const std::string_view> ReportColumns() { return kColumns; }

std::vector<ReportCell> ReportCells(const RowReport& row) {
  return {row.line,
          TextCell(row.receiver),
          NumberCell(row.messageId),
          TextCell(row.state),
          NumberCell(row.lastStatus),
          TimeCell(row.sentAt),
          TimeCell(row.statusAt),
          TextCell(row.number),
          TextCell(row.text),
          row.text.empty() ? ReportCell{} : ReportCell{CountParts(row.text).parts},
          TextCell(row.reason)};
}

std::string ReportTime(int64_t unixSeconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{unixSeconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

}  // namespace tolumbra::campaign
