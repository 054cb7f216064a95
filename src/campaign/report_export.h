#pragma once

// The rows of a campaign's report written to a file a spreadsheet or a
// script reads, a page of rows at a time: a journal of any size is written
// in bounded memory.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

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

// The rows `filter` picks, in line order, as an Excel workbook at `path` of
// one sheet, Rows: a bold header row of the CSV's columns, then one row a
// journal row. A whole number a spreadsheet holds exactly is a number cell,
// a larger one text, so that no digit is lost; `text`, when given, is what a
// text cell holds of the journal's text (the tool's escapes for control
// characters). The workbook replaces a file at `path` only once it is
// whole. Fails with Exception (kind kFile) when it cannot be written or a
// row is past a sheet's bounds. Returns the rows written.
int64_t ExportRowsXlsx(Journal& journal, const Journal::RowFilter& filter, const std::string& path,
                       const std::function<std::string(std::string_view)>& text = {});

}  // namespace tolumbra::campaign
