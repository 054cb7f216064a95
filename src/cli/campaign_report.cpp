#include "cli/campaign_report.h"

#include <ctime>
#include <iomanip>

#include "cli/result_output.h"
#include "platform/csv_reader.h"
#include "platform/utf.h"

namespace tolumbra::cli {

using namespace tolumbra::campaign;

namespace {

std::string Json(std::string_view text) { return JsonString(Utf8ToUtf16(text)); }

std::string OptionalNumber(const std::optional<int64_t>& n) {
  return n ? std::to_string(*n) : std::string();
}

void ListRows(Journal& journal, std::ostream& out, RowState state, std::string_view title) {
  bool first = true;
  journal.ForEachRow(
      [&](const RowReport& row) {
        if (first) out << title << '\n';
        first = false;
        out << "  line " << row.line << "  " << row.receiver;
        if (row.batch && state == RowState::kUncertain) out << "  batch " << *row.batch;
        if (!row.reason.empty()) out << ": " << row.reason;
        out << '\n';
      },
      state);
}

}  // namespace

std::string TimeText(const std::optional<int64_t>& unixSeconds) {
  if (!unixSeconds) return {};
  const std::time_t t = static_cast<std::time_t>(*unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void WriteReport(Journal& journal, std::ostream& out, bool json) {
  const StateCounts counts = journal.CountStates();
  const auto statuses = journal.CountLastStatuses();
  if (json) {
    out << "{\"rows\":" << counts.Total() << ",\"states\":{";
    bool first = true;
    for (RowState s : kRowStates) {
      out << (first ? "" : ",") << Json(StateName(s)) << ':' << counts[s];
      first = false;
    }
    out << "},\"last_statuses\":{";
    first = true;
    for (const auto& [status, count] : statuses) {
      out << (first ? "" : ",") << '"' << (status ? std::to_string(*status) : "none")
          << "\":" << count;
      first = false;
    }
    out << "},\"uncertain\":[";
    first = true;
    journal.ForEachRow(
        [&](const RowReport& row) {
          out << (first ? "" : ",") << "{\"line\":" << row.line
              << ",\"receiver\":" << Json(row.receiver) << ",\"reason\":" << Json(row.reason)
              << '}';
          first = false;
        },
        RowState::kUncertain);
    out << "]}\n";
    return;
  }
  out << "Campaign " << journal.Path() << ": " << counts.Total() << " rows\n";
  for (RowState s : kRowStates)
    out << "  " << std::left << std::setw(11) << StateName(s) << std::right << counts[s] << '\n';
  if (!statuses.empty()) {
    out << "Last status of the sent rows:\n";
    for (const auto& [status, count] : statuses)
      out << "  " << std::left << std::setw(11) << (status ? std::to_string(*status) : "none yet")
          << std::right << count << '\n';
  }
  ListRows(journal, out, RowState::kUncertain,
           "Uncertain rows (sent again only by 'campaign resume --resend-uncertain'):");
  ListRows(journal, out, RowState::kSkipped, "Skipped rows:");
}

void WriteReportCsv(Journal& journal, std::ostream& out) {
  out << "line,receiver,messageid,state,last_status,sent_at,status_at\r\n";
  journal.ForEachRow([&](const RowReport& row) {
    out << row.line << ',' << csv::Field(row.receiver) << ',' << OptionalNumber(row.messageId)
        << ',' << csv::Field(row.state) << ',' << OptionalNumber(row.lastStatus) << ','
        << TimeText(row.sentAt) << ',' << TimeText(row.statusAt) << "\r\n";
  });
}

}  // namespace tolumbra::cli
