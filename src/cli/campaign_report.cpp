#include "cli/campaign_report.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ctime>
#include <iomanip>
#include <locale>
#include <stdexcept>

#include "campaign/estimate.h"
#include "cli/campaign_binding.h"
#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "campaign/parts.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "campaign/report_export.h"
#include "campaign/report_rows.h"
#include "cli/shown_time.h"
#include "cli/usage_error.h"
#include "platform/csv_writer.h"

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

// Every row `rows` chooses, all when it chooses none, in line order. One
// state is asked of the journal; several are picked from every row.
void ForChosenRows(Journal& journal, const RowChoice& rows,
                   const std::function<void(const RowReport&)>& visit) {
  if (rows.all || rows.states.empty()) return journal.ForEachRow(visit);
  if (rows.states.size() == 1) return journal.ForEachRow(visit, rows.states.front());
  journal.ForEachRow([&](const RowReport& row) {
    if (rows.Takes(row.state)) visit(row);
  });
}

// Characters a terminal shows for UTF-8 `text`.
size_t ShownWidth(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The rows as a table: a header, then one line per row, each column as
// wide as its widest cell; the text, the widest, comes last.
void WriteRowTable(Journal& journal, const RowChoice& rows, std::ostream& out) {
  constexpr size_t kColumns = 10;
  using Cells = std::array<std::string, kColumns>;
  const Cells header{"LINE", "RECEIVER", "NUMBER", "STATE", "BATCH", "ID",
                     "STATUS", "STATUS SEEN", "PARTS", "TEXT"};
  const auto cellsOf = [](const RowReport& row) {
    const auto number = [](const std::optional<int64_t>& n) {
      return n ? std::to_string(*n) : std::string("-");
    };
    const std::string receiver = PrintableText(row.receiver);
    const std::string text = PrintableText(row.text);
    return Cells{std::to_string(row.line),
                 receiver.empty() ? "-" : receiver,
                 row.number.empty() ? "-" : row.number,
                 PrintableText(row.state),
                 number(row.batch),
                 number(row.messageId),
                 number(row.lastStatus),
                 row.statusAt ? LocalTimeText(*row.statusAt) : "-",
                 row.text.empty() ? "-" : std::to_string(CountParts(row.text).parts),
                 (text.empty() ? "-" : "\"" + text + "\"") +
                     (row.reason.empty() ? "" : "  " + PrintableText(row.reason))};
  };
  // Two walks of the journal keep memory bounded whatever its size.
  std::array<size_t, kColumns> widths{};
  for (size_t i = 0; i < kColumns; ++i) widths[i] = ShownWidth(header[i]);
  size_t count = 0;
  ForChosenRows(journal, rows, [&](const RowReport& row) {
    const Cells cells = cellsOf(row);
    for (size_t i = 0; i + 1 < kColumns; ++i) widths[i] = std::max(widths[i], ShownWidth(cells[i]));
    ++count;
  });
  const auto writeLine = [&](const Cells& cells) {
    std::string line = " ";
    for (size_t i = 0; i < kColumns; ++i) {
      line += ' ';
      // Numbers are right-aligned, words left-aligned.
      const bool right = i == 0 || i == 4 || i == 5 || i == 6 || i == 8;
      const std::string pad(i + 1 < kColumns ? widths[i] - ShownWidth(cells[i]) : 0, ' ');
      line += right ? pad + cells[i] : cells[i] + (i + 1 < kColumns ? pad : "");
      if (i + 1 < kColumns) line += ' ';
    }
    while (line.ends_with(' ')) line.pop_back();
    out << line << '\n';
  };
  out << "Rows (" << count << "):\n";
  writeLine(header);
  ForChosenRows(journal, rows, [&](const RowReport& row) { writeLine(cellsOf(row)); });
}

Json OptionalJson(const std::optional<int64_t>& n) { return n ? Json(*n) : Json(); }

Json TimeJson(const std::optional<int64_t>& t) { return t ? Json(TimeText(t)) : Json(); }

// A row as the CSV has it, with its parts.
Json RowJson(const RowReport& row) {
  return {{"line", row.line},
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
                    {"reason", JsonJournalText(row.reason)}};
}

void WriteJson(CampaignReport& campaign, std::ostream& out, const RowChoice& rows) {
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
  // The rows, the bulk of it, are written one at a time into the document
  // the rest makes: memory stays bounded whatever the journal's size.
  std::string head = report.dump();
  head.pop_back();  // its closing brace
  out << head << ",\"row_list\":[";
  bool first = true;
  ForChosenRows(journal, rows, [&](const RowReport& row) {
    if (!first) out << ',';
    first = false;
    out << RowJson(row);
  });
  out << "]}\n";
}

// "+989120000001", "42": a number, which no spreadsheet takes for a formula.
bool IsPlainNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A cell a spreadsheet would take for a formula is written as text.
std::string Cell(std::string_view text, char separator) {
  std::string printable = PrintableText(text);
  if (!text.empty() && !IsPlainNumber(text) &&
      (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
       text.front() == '@' || text.front() == '\t' || text.front() == '\r'))
    printable.insert(0, 1, '\'');
  return csv::Field(printable, separator);
}

}  // namespace

bool RowChoice::Takes(std::string_view state) const {
  return all || std::any_of(states.begin(), states.end(),
                            [&](RowState s) { return StateName(s) == state; });
}

std::string StateField(RowState state) {
  std::string field(StateName(state));
  std::replace(field.begin(), field.end(), ' ', '_');
  return field;
}

std::string TimeText(const std::optional<int64_t>& unixSeconds) {
  return unixSeconds ? ReportTime(*unixSeconds) : std::string();
}

void WriteReport(CampaignReport& report, std::ostream& out, bool json, const RowChoice& rows) {
  if (json) {
    WriteJson(report, out, rows);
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
    out << "Scheduled for: " << LocalTimeText(*at) << " (unixdate " << *at << ")\n";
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
      out << "  " << LocalTimeText(h.at) << "  " << PrintableText(h.event) << ": "
          << PrintableText(h.detail) << '\n';
  }
  ListRows(journal, out, RowState::kUncertain,
           "Uncertain rows, with their batch and the failure that made them so "
           "('campaign settle' settles them):");
  // Rows that may be many are counted, and listed on request.
  for (const RowState s : {RowState::kSkipped, RowState::kExcluded, RowState::kCancelled})
    if (counts[s] > 0 && !rows.Takes(StateName(s)))
      out << counts[s] << ' ' << StateName(s) << " rows; 'campaign report "
          << PrintableText(journal.Path()) << " --state " << StateField(s) << "' lists them\n";
  if (rows.Any()) WriteRowTable(journal, rows, out);
}

void WriteReportJsonLines(CampaignReport& report, std::ostream& out, const RowChoice& rows) {
  ForChosenRows(report.journal, rows, [&](const RowReport& row) { WriteJsonLine(out, RowJson(row)); });
}

CsvStyle CsvStyle::ForSpreadsheet(const std::locale& numbers) {
  // Where a comma is the decimal separator, a spreadsheet splits CSV at
  // semicolons.
  const char point = std::use_facet<std::numpunct<char>>(numbers).decimal_point();
  return {point == ',' ? ';' : ',', true};
}

CsvStyle CsvStyle::ForSpreadsheet() {
  try {
    return ForSpreadsheet(std::locale(std::locale::classic(), "", std::locale::numeric));
  } catch (const std::runtime_error&) {
    // The environment names a locale this system does not have.
    return ForSpreadsheet(std::locale::classic());
  }
}

void WriteReportCsv(CampaignReport& report, std::ostream& out, const RowChoice& rows,
                    const CsvStyle& style) {
  const char sep = style.separator;
  if (style.byteOrderMark) out << "\xEF\xBB\xBF";
  const auto columns = ReportColumns();
  for (size_t i = 0; i < columns.size(); ++i) out << (i ? std::string(1, sep) : std::string()) << columns[i];
  out << "\r\n";
  ForChosenRows(report.journal, rows, [&](const RowReport& row) {
    const std::vector<ReportCell> cells = ReportCells(row);
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out << sep;
      if (const auto* n = std::get_if<int64_t>(&cells[i])) out << *n;
      if (const auto* text = std::get_if<std::string>(&cells[i])) out << Cell(*text, sep);
    }
    out << "\r\n";
  });
}

void WriteReportXlsx(CampaignReport& report, const std::string& path) {
  ExportRowsXlsx(report.journal, {}, path, [](std::string_view text) { return PrintableText(text); });
}

namespace {

// A row state by its name, "in_flight" or "in flight": the number CLI11
// converts to RowState.
std::optional<std::string> StateNumber(const std::string& text) {
  for (const RowState s : kRowStates)
    if (text == StateName(s) || text == StateField(s))
      return std::to_string(static_cast<int>(s));
  return std::nullopt;
}

std::string StateList() {
  std::string list;
  for (size_t i = 0; i < std::size(kRowStates); ++i)
    list += (i == 0 ? "" : i + 1 == std::size(kRowStates) ? " or " : ", ") + StateField(kRowStates[i]);
  return list;
}

}  // namespace

void Bind(CLI::App& app, ReportArgs& a) {
  AddFlag(app, "--rows", a.rows, "list every row after the summary, in columns");
  app.add_option("--state", a.states,
                 "list only the rows in these states (" + StateList() + "), after the summary")
      ->type_name("STATE[,STATE]")
      ->delimiter(',')
      ->transform(Reading(StateNumber, "--state takes " + StateList() + ", or a comma list of them"));
  CLI::Option* csv =
      AddFlag(app, "--csv", a.csv,
              "one CSV line per row; a cell starting with = + - @, a tab or a carriage return "
              "gets a leading apostrophe, so that a spreadsheet shows it as text (a plain "
              "number such as +989121234567 does not)");
  CLI::Option* spreadsheet =
      AddFlag(app, "--csv-for-spreadsheet", a.csvForSpreadsheet,
              "as --csv, for a spreadsheet in this locale: a UTF-8 byte order mark, and ';' "
              "between cells where the locale's decimal separator is a comma")
          ->excludes(csv);
  AddFlag(app, "--jsonl", a.jsonLines,
          "one JSON object per row, a line each (the fields of --json's row_list)")
      ->excludes(csv)
      ->excludes(spreadsheet);
  app.add_option("--xlsx", a.xlsx, "write every row, in the columns of --csv, to the Excel workbook FILE")
      ->type_name("FILE");
}

int RunCampaignReport(const CampaignLine& cl, const ReportArgs& a, const CampaignContext& ctx) {
  if (a.jsonLines && ctx.options.json) throw UsageError("--jsonl and --json are one too many");
  const CampaignCall call = PrepareCampaignCall(ctx, cl.params, false);
  CampaignReport report = ReportCampaign({cl.journal, call.target});
  const RowChoice rows{a.rows, a.states};
  if (a.xlsx) WriteReportXlsx(report, *a.xlsx);
  if (a.jsonLines)
    WriteReportJsonLines(report, ctx.out, rows);
  else if (a.csv || a.csvForSpreadsheet)
    WriteReportCsv(report, ctx.out, rows, a.csv ? CsvStyle() : CsvStyle::ForSpreadsheet());
  else if (!a.xlsx)
    WriteReport(report, ctx.out, call.inv.options.json, rows);
  return kExitReturned;
}

}  // namespace tolumbra::cli
