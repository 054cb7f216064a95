#include "cli/campaign_report.h"

#include <algorithm>
#include <ctime>
#include <iomanip>

#include "campaign/estimate.h"
#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "campaign/parts.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "campaign/report_rows.h"
#include "platform/csv_writer.h"
#include "platform/xlsx_writer.h"

namespace tolumbra::cli {

using namespace tolumbra::campaign;

namespace {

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

Json OptionalJson(const std::optional<int64_t>& n) { return n ? Json(*n) : Json(); }

Json TimeJson(const std::optional<int64_t>& t) { return t ? Json(TimeText(t)) : Json(); }

// Every row as the CSV has it, with its parts.
Json RowList(Journal& journal) {
  Json rows = Json::array();
  journal.ForEachRow([&](const RowReport& row) {
    rows.push_back({{"line", row.line},
                    {"receiver", JsonJournalText(row.receiver)},
                    {"number", JsonJournalText(row.number)},
                    {"text", JsonJournalText(row.text)},
                    {"parts", row.text.empty() ? Json() : Json(CountParts(row.text).parts)},
                    {"state", row.state},
                    {"messageid", OptionalJson(row.messageId)},
                    {"batch", OptionalJson(row.batch)},
                    {"sent_at", TimeJson(row.sentAt)},
                    {"last_status", OptionalJson(row.lastStatus)},
                    {"status_at", TimeJson(row.statusAt)},
                    {"reason", JsonJournalText(row.reason)}});
  });
  return rows;
}

void WriteJson(CampaignReport& campaign, std::ostream& out) {
  Journal& journal = campaign.journal;
  const CampaignSummary& summary = campaign.summary;
  const StateCounts& counts = summary.states;
  const auto& statuses = summary.lastStatuses;
  Json report;
  report["rows"] = counts.Total();
  Json& states = report["states"] = Json::object();
  for (RowState s : kRowStates) states[StateField(s)] = counts[s];
  if (!counts.unknown.empty()) {
    Json& unknown = report["unknown_states"] = Json::object();
    for (const auto& [name, count] : counts.unknown) unknown[JsonJournalText(name)] = count;
  }
  Json& last = report["last_statuses"] = Json::object();
  for (const auto& [status, count] : statuses) last[status ? std::to_string(*status) : "none"] = count;
  report["parts_sent"] = summary.partsSent;
  report["price_per_part"] = OptionalJson(campaign.pricePerPart);
  report["cost"] = OptionalJson(summary.cost);
  if (summary.costTooLarge) report["cost_too_large"] = true;
  report["scheduled_for"] = campaign.scheduledFor ? Json(TimeText(campaign.scheduledFor)) : Json();
  const auto& target = campaign.target;
  report["target"] = target ? Json(JsonJournalText(target->Address())) : Json();
  Json& history = report["history"] = Json::array();
  for (const HistoryEntry& h : campaign.history)
    history.push_back({{"at", TimeText(h.at)},
                       {"event", JsonJournalText(h.event)},
                       {"detail", JsonJournalText(h.detail)}});
  Json& uncertain = report["uncertain"] = Json::array();
  journal.ForEachRow(
      [&](const RowReport& row) {
        uncertain.push_back({{"line", row.line},
                             {"receiver", JsonJournalText(row.receiver)},
                             {"number", JsonJournalText(row.number)},
                             {"batch", row.batch ? Json(*row.batch) : Json()},
                             {"reason", JsonJournalText(row.reason)}});
      },
      RowState::kUncertain);
  report["row_list"] = RowList(journal);
  WriteJsonLine(out, report);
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

std::string StateField(RowState state) {
  std::string field(StateName(state));
  std::replace(field.begin(), field.end(), ' ', '_');
  return field;
}

std::string TimeText(const std::optional<int64_t>& unixSeconds) {
  if (!unixSeconds) return {};
  const std::time_t t = static_cast<std::time_t>(*unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void WriteReport(CampaignReport& report, std::ostream& out, bool json) {
  if (json) {
    WriteJson(report, out);
    return;
  }
  Journal& journal = report.journal;
  const CampaignSummary& summary = report.summary;
  const StateCounts& counts = summary.states;
  const auto& statuses = summary.lastStatuses;
  out << "Campaign " << PrintableText(journal.Path()) << ": " << counts.Total() << " rows\n";
  for (RowState s : kRowStates)
    out << "  " << std::left << std::setw(11) << StateName(s) << std::right << counts[s] << '\n';
  for (const auto& [name, count] : counts.unknown)
    out << "  " << std::left << std::setw(11) << PrintableText(name) << std::right << count
        << "  (a state this version does not know)\n";
  if (report.target) out << "Target: " << PrintableText(report.target->Address()) << '\n';
  if (const auto at = report.scheduledFor)
    out << "Scheduled for: " << TimeText(at) << " (unixdate " << *at << ")\n";
  out << "Parts sent: " << summary.partsSent << '\n';
  if (summary.cost)
    out << "Cost: " << *summary.cost << " Rials (" << *report.pricePerPart
        << " a part)\n";
  else if (summary.costTooLarge)
    out << "Cost: more than " << INT64_MAX << " Rials (" << *report.pricePerPart
        << " a part)\n";
  if (!statuses.empty()) {
    out << "Last status of the sent rows:\n";
    for (const auto& [status, count] : statuses)
      out << "  " << std::left << std::setw(11) << (status ? std::to_string(*status) : "none yet")
          << std::right << count << '\n';
  }
  if (!report.history.empty()) {
    out << "History:\n";
    for (const HistoryEntry& h : report.history)
      out << "  " << TimeText(h.at) << "  " << PrintableText(h.event) << ": "
          << PrintableText(h.detail) << '\n';
  }
  ListRows(journal, out, RowState::kUncertain,
           "Uncertain rows, with their batch and the failure that made them so "
           "('campaign settle' settles them):");
  ListRows(journal, out, RowState::kSkipped, "Skipped rows:");
  ListRows(journal, out, RowState::kExcluded, "Excluded rows (on an opt-out list):");
  ListRows(journal, out, RowState::kCancelled, "Cancelled rows:");
  out << "Rows:\n";
  journal.ForEachRow([&](const RowReport& row) {
    out << "  line " << row.line << "  " << PrintableText(row.receiver);
    if (!row.number.empty() && row.number != row.receiver) out << " (" << row.number << ')';
    out << "  " << PrintableText(row.state);
    if (row.messageId) out << "  id " << *row.messageId;
    if (row.lastStatus) out << "  status " << *row.lastStatus << " at " << TimeText(row.statusAt);
    if (!row.text.empty()) {
      const int64_t parts = CountParts(row.text).parts;
      out << "  " << parts << (parts == 1 ? " part  \"" : " parts  \"") << PrintableText(row.text)
          << '"';
    }
    if (!row.reason.empty()) out << ": " << PrintableText(row.reason);
    out << '\n';
  });
}

void WriteReportCsv(CampaignReport& report, std::ostream& out) {
  const auto columns = ReportColumns();
  for (size_t i = 0; i < columns.size(); ++i) out << (i ? "," : "") << columns[i];
  out << "\r\n";
  report.journal.ForEachRow([&](const RowReport& row) {
    const std::vector<ReportCell> cells = ReportCells(row);
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out << ',';
      if (const auto* n = std::get_if<int64_t>(&cells[i])) out << *n;
      if (const auto* text = std::get_if<std::string>(&cells[i])) out << Cell(*text);
    }
    out << "\r\n";
  });
}

void WriteReportXlsx(CampaignReport& report, const std::string& path) {
  // Whole numbers a double holds exactly are numbers in the sheet; a larger
  // one stays text, so that no digit is lost.
  constexpr int64_t kExact = int64_t{1} << 53;
  xlsx::Writer writer(path, "Rows");
  const auto columns = ReportColumns();
  writer.WriteHeader(std::vector<std::string>(columns.begin(), columns.end()));
  std::vector<xlsx::Cell> out;
  report.journal.ForEachRow([&](const RowReport& row) {
    out.clear();
    for (const ReportCell& cell : ReportCells(row)) {
      if (const auto* n = std::get_if<int64_t>(&cell))
        out.emplace_back(*n > -kExact && *n < kExact ? xlsx::Cell(static_cast<double>(*n))
                                                      : xlsx::Cell(std::to_string(*n)));
      else if (const auto* text = std::get_if<std::string>(&cell))
        out.emplace_back(PrintableText(*text));
      else
        out.emplace_back(std::string());
    }
    writer.WriteRow(out);
  });
  writer.Close();
}

int RunCampaignReport(const CampaignLine& cl, const CampaignContext& ctx) {
  const CampaignCall call = PrepareCampaignCall(ctx, cl.params, false);
  CampaignReport report = ReportCampaign({cl.journal, call.target});
  if (cl.xlsx) {
    WriteReportXlsx(report, *cl.xlsx);
    if (cl.csv) WriteReportCsv(report, ctx.out);
  } else if (cl.csv)
    WriteReportCsv(report, ctx.out);
  else
    WriteReport(report, ctx.out, call.inv.options.json);
  return kExitReturned;
}

}  // namespace tolumbra::cli
