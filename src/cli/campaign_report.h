#pragma once

// What a campaign's journal says: counts by row state and by last delivery
// status, the rows left uncertain, and its rows when asked; or one CSV line
// per row.

#include <locale>
#include <ostream>
#include <vector>

#include "campaign/campaign.h"

namespace tolumbra::cli {

// The rows a report lists besides its summary: none, all (`all`), or those
// in one of `states`.
struct RowChoice {
  bool all = false;
  std::vector<campaign::RowState> states;
  bool Any() const { return all || !states.empty(); }
  bool Takes(std::string_view state) const;
};

// The summary, then the rows `rows` chooses in aligned columns. The JSON
// document lists the rows `rows` chooses, all when it chooses none.
void WriteReport(campaign::CampaignReport& report, std::ostream& out, bool json,
                 const RowChoice& rows = {});
// One JSON object per row, a line each: the rows `rows` chooses, all when it
// chooses none.
void WriteReportJsonLines(campaign::CampaignReport& report, std::ostream& out,
                          const RowChoice& rows = {});
// How the CSV is written: RFC 4180 by default (commas, CRLF line ends, no
// byte order mark); for a spreadsheet, as one in the locale of `numbers`
// (the environment's by default) reads it.
struct CsvStyle {
  char separator = ',';
  bool byteOrderMark = false;
  static CsvStyle ForSpreadsheet(const std::locale& numbers);
  static CsvStyle ForSpreadsheet();
};

// Columns line, receiver (as the file wrote it), messageid, state,
// last_status, sent_at, status_at (times in UTC, ISO 8601), number (E.164),
// after a header row; the rows `rows` chooses, all when it chooses none. A
// cell a spreadsheet would take for a formula gets a leading apostrophe; a
// plain number ("+989120000001") cannot be one and is written as it is.
void WriteReportCsv(campaign::CampaignReport& report, std::ostream& out,
                    const RowChoice& rows = {}, const CsvStyle& style = {});
// The rows of --csv, in its columns, as the Excel workbook at `path` (its
// texts as --csv writes them, without the apostrophe a spreadsheet needs
// there); written in bounded memory and moved into place once complete.
void WriteReportXlsx(campaign::CampaignReport& report, const std::string& path);
// A row state's name as a JSON field: "in_flight" for "in flight".
std::string StateField(campaign::RowState state);
// "2026-12-24T11:17:54Z"; empty for none.
std::string TimeText(const std::optional<int64_t>& unixSeconds);

}  // namespace tolumbra::cli
