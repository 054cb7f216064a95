#pragma once

// What a campaign's journal says: counts by row state and by last delivery
// status, the rows left uncertain or skipped; or one CSV line per row.

#include <ostream>

#include "campaign/campaign.h"

namespace tolumbra::cli {

void WriteReport(campaign::CampaignReport& report, std::ostream& out, bool json);
// Columns line, receiver (as the file wrote it), messageid, state,
// last_status, sent_at, status_at (times in UTC, ISO 8601), number (E.164),
// after a header row.
void WriteReportCsv(campaign::CampaignReport& report, std::ostream& out);
// The rows of --csv, in its columns, as the Excel workbook at `path` (its
// texts as --csv writes them, without the apostrophe a spreadsheet needs
// there); written in bounded memory and moved into place once complete.
void WriteReportXlsx(campaign::CampaignReport& report, const std::string& path);
// A row state's name as a JSON field: "in_flight" for "in flight".
std::string StateField(campaign::RowState state);
// "2026-12-24T11:17:54Z"; empty for none.
std::string TimeText(const std::optional<int64_t>& unixSeconds);

}  // namespace tolumbra::cli
