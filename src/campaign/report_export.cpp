#include "campaign/report_export.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "campaign/parts.h"
#include "campaign/report_rows.h"
#include "platform/csv_writer.h"
#include "platform/xlsx_writer.h"

namespace tolumbra::campaign {

namespace {

constexpr int64_t kPageRows = 4096;

std::string TimeText(const std::optional<int64_t>& unixSeconds) {
  if (!unixSeconds) return {};
  const std::time_t t = static_cast<std::time_t>(*unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Number(const std::optional<int64_t>& n) { return n ? std::to_string(*n) : std::string(); }

std::string Cell(std::string_view text) {
  std::string cell(text);
  if (!cell.empty() && (cell.front() == '=' || cell.front() == '+' || cell.front() == '-' ||
                        cell.front() == '@' || cell.front() == '\t' || cell.front() == '\r'))
    cell.insert(0, 1, '\'');
  return csv::Field(cell);
}

nlohmann::json Optional(const std::optional<int64_t>& n) {
  return n ? nlohmann::json(*n) : nlohmann::json();
}

nlohmann::json OptionalTime(const std::optional<int64_t>& t) {
  return t ? nlohmann::json(TimeText(t)) : nlohmann::json();
}

void WriteCsvRow(const RowReport& row, std::ostream& out) {
  out << row.line << ',' << Cell(row.receiver) << ',' << Number(row.messageId) << ','
      << Cell(row.state) << ',' << Number(row.lastStatus) << ',' << TimeText(row.sentAt) << ','
      << TimeText(row.statusAt) << ',' << Cell(row.number) << ',' << Cell(row.text) << ','
      << (row.text.empty() ? std::string() : std::to_string(CountParts(row.text).parts)) << ','
      << Cell(row.reason) << "\r\n";
}

void WriteJsonRow(const RowReport& row, std::ostream& out) {
  const nlohmann::json object = {
      {"line", row.line},
      {"receiver", row.receiver},
      {"number", row.number},
      {"text", row.text},
      {"parts", row.text.empty() ? nlohmann::json() : nlohmann::json(CountParts(row.text).parts)},
      {"state", row.state},
      {"messageid", Optional(row.messageId)},
      {"batch", Optional(row.batch)},
      {"sent_at", OptionalTime(row.sentAt)},
      {"last_status", Optional(row.lastStatus)},
      {"status_at", OptionalTime(row.statusAt)},
      {"reason", row.reason}};
  out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int64_t ExportRows(Journal& journal, const Journal::RowFilter& filter, ExportFormat format,
                   std::ostream& out) {
  if (format == ExportFormat::kCsv)
    out << "line,receiver,messageid,state,last_status,sent_at,status_at,number,text,parts,reason\r\n";
  else
    out << '[';
  int64_t written = 0, after = 0;
  for (;;) {
    const std::vector<RowReport> rows = journal.ReadRows(filter, after, 0, kPageRows);
    for (const RowReport& row : rows) {
      if (format == ExportFormat::kCsv) {
        WriteCsvRow(row, out);
      } else {
        out << (written ? ",\n" : "\n");
        WriteJsonRow(row, out);
      }
      ++written;
    }
    if (static_cast<int64_t>(rows.size()) < kPageRows) break;
    after = rows.back().line;
  }
  if (format == ExportFormat::kJson) out << (written ? "\n]\n" : "]\n");
  return written;
}

int64_t ExportRowsXlsx(Journal& journal, const Journal::RowFilter& filter, const std::string& path,
                       const std::function<std::string(std::string_view)>& text) {
  // Whole numbers a double holds exactly are numbers in the sheet; a larger
  // one stays text, so that no digit is lost.
  constexpr int64_t kExact = int64_t{1} << 53;
  xlsx::Writer writer(path, "Rows");
  const auto columns = ReportColumns();
  writer.WriteHeader(std::vector<std::string>(columns.begin(), columns.end()));
  std::vector<xlsx::Cell> out;
  int64_t written = 0, after = 0;
  for (;;) {
    const std::vector<RowReport> rows = journal.ReadRows(filter, after, 0, kPageRows);
    for (const RowReport& row : rows) {
      out.clear();
      for (const ReportCell& cell : ReportCells(row)) {
        if (const auto* n = std::get_if<int64_t>(&cell))
          out.emplace_back(*n > -kExact && *n < kExact ? xlsx::Cell(static_cast<double>(*n))
                                                        : xlsx::Cell(std::to_string(*n)));
        else if (const auto* t = std::get_if<std::string>(&cell))
          out.emplace_back(text ? text(*t) : *t);
        else
          out.emplace_back(std::string());
      }
      writer.WriteRow(out);
      ++written;
    }
    if (static_cast<int64_t>(rows.size()) < kPageRows) break;
    after = rows.back().line;
  }
  writer.Close();
  return written;
}

}  // namespace tolumbra::campaign
