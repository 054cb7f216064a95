#pragma once

// The rows of a campaign's report written to a file a spreadsheet or a
// script reads, a page of rows at a time: a journal of any size is written
// in bounded memory.

#include <ostream>

#include "campaign/journal.h"

namespace tolumbra::campaign {

enum class ExportFormat { kCsv, kJson };

// The rows `filter` picks, in line order. CSV: a header row and the
// columns line, receiver, messageid, state, last_status, sent_at,
// status_at, number, text, parts, reason, a cell that a spreadsheet would
// take for a formula written as text. JSON: an array of one object a row,
// times in ISO 8601 UTC, text that is not UTF-8 replaced. Returns the rows
// written.
int64_t ExportRows(Journal& journal, const Journal::RowFilter& filter, ExportFormat format,
                   std::ostream& out);

}  // namespace tolumbra::campaign
