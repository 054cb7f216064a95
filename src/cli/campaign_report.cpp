#include "cli/campaign_report.h"

#include <ctime>
#include <iomanip>

#include "cli/printable_text.h"
#include "cli/result_output.h"
#include "platform/csv_writer.h"
#include "platform/utf.h"

namespace tolumbra::cli {

using namespace tolumbra::campaign;

namespace {

// JSON escapes every control character itself; invalid UTF-8 is made
// printable first so that the string stays valid.
std::string Json(std::string_view text) {
  return JsonString(Utf8ToUtf16(IsValidUtf8(text) ? std::string(text) : PrintableText(text)));
}

std::string OptionalNumber(const std::optional<int64_t>& n) {
  return n ? std::to_string(*n) : std::string();
}

void ListRows(Journal& journal, std::ostream& out, RowState state, std::string_view title) {
  bool first = true;
  journal.ForEachRow(
      [&](const RowReport& row) {
        if (first) out << title << '\n';
        first = false;
        out << "  line " << row.line << "  " << PrintableText(row.receiver);
        if (!row.number.empty() && row.number != row.receiver) out << " (" << row.number << ')';
        if (row.batch && state == RowState::kUncertain) out << "  batch " << *row.batch;
        if (!row.reason.empty()) out << ": " << PrintableText(row.reason);
        out << '\n';
      },
      state);
}

void WriteJson(Journal& journal, std::ostream& out, const StateCounts& counts,
               const std::vector<std::pair<std::optional<int64_t>, int64_t>>& statuses) {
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
  out << "},\"target\":"
      << (journal.RecordedTarget() ? Json(journal.RecordedTarget()->Address()) : "null")
      << ",\"history\":[";
  first = true;
  for (const HistoryEntry& h : journal.History()) {
    out << (first ? "" : ",") << "{\"at\":" << Json(TimeText(h.at))
        << ",\"event\":" << Json(h.event) << ",\"detail\":" << Json(h.detail) << '}';
    first = false;
  }
  out << "],\"uncertain\":[";
  first = true;
  journal.ForEachRow(
      [&](const RowReport& row) {
        out << (first ? "" : ",") << "{\"line\":" << row.line
            << ",\"receiver\":" << Json(row.receiver) << ",\"number\":" << Json(row.number)
            << ",\"batch\":"
            << (row.batch ? std::to_string(*row.batch) : "null")
            << ",\"reason\":" << Json(row.reason) << '}';
        first = false;
      },
      RowState::kUncertain);
  out << "]}\n";
}

// A cell a spreadsheet would take for a formula is written as text.
std::string Cell(std::string_view text) {
  std::string printable = PrintableText(text);
  if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                        text.front() == '@' || text.front() == '\t' || text.front() == '\r'))
    printable.insert(0, 1, '\'');
  return csv::Field(printable);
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
    WriteJson(journal, out, counts, statuses);
    return;
  }
  out << "Campaign " << PrintableText(journal.Path()) << ": " << counts.Total() << " rows\n";
  for (RowState s : kRowStates)
    out << "  " << std::left << std::setw(11) << StateName(s) << std::right << counts[s] << '\n';
  if (const auto& target = journal.RecordedTarget())
    out << "Target: " << PrintableText(target->Address()) << '\n';
  if (!statuses.empty()) {
    out << "Last status of the sent rows:\n";
    for (const auto& [status, count] : statuses)
      out << "  " << std::left << std::setw(11) << (status ? std::to_string(*status) : "none yet")
          << std::right << count << '\n';
  }
  if (const auto history = journal.History(); !history.empty()) {
    out << "History:\n";
    for (const HistoryEntry& h : history)
      out << "  " << TimeText(h.at) << "  " << PrintableText(h.event) << ": "
          << PrintableText(h.detail) << '\n';
  }
  ListRows(journal, out, RowState::kUncertain,
           "Uncertain rows, with their batch and the failure that made them so "
           "('campaign settle' settles them):");
  ListRows(journal, out, RowState::kSkipped, "Skipped rows:");
}

void WriteReportCsv(Journal& journal, std::ostream& out) {
  out << "line,receiver,messageid,state,last_status,sent_at,status_at,number\r\n";
  journal.ForEachRow([&](const RowReport& row) {
    out << row.line << ',' << Cell(row.receiver) << ',' << OptionalNumber(row.messageId) << ','
        << Cell(row.state) << ',' << OptionalNumber(row.lastStatus) << ',' << TimeText(row.sentAt)
        << ',' << TimeText(row.statusAt) << ',' << Cell(row.number) << "\r\n";
  });
}

}  // namespace tolumbra::cli
