#pragma once

// The first rows of a receivers file, for a window that shows the operator
// what the import will read before anything is read in full.

#include <cstdint>
#include <string>
#include <vector>

#include "campaign/record_source.h"

namespace tolumbra::campaign {

struct ReceiversPreview {
  char separator = ',';              // the one given, or the one found; 0 for a workbook
  std::vector<std::string> columns;  // the header row, blanks around names dropped
  std::vector<std::vector<std::string>> rows;  // up to the rows asked for, as written
  std::vector<int64_t> lines;  // the file's line, or the sheet's row, of each row
  bool more = false;  // the file has rows past those read
};

// Reads the header and up to `maxRows` rows after it, and no further: the
// length of the file does not matter. `separator` 0: found as the import
// finds it (DetectSeparator). Fails with Exception as the import does for a
// file that cannot be read, malformed CSV in the rows read or a header of
// more than 1,024 columns.
ReceiversPreview PreviewReceivers(const std::string& path, char separator, int64_t maxRows);

// The same through the import's record source: a CSV file read as `choice`
// says, or a workbook's sheet (choice.sheet; empty: the first) with its row
// numbers. `remedy` ends the message when a CSV header reads with two
// separators. Fails as OpenRecords does, and for a file with no header row.
ReceiversPreview PreviewReceivers(const std::string& path, const SourceChoice& choice,
                                  int64_t maxRows,
                                  std::string_view remedy = "pick the separator");

}  // namespace tolumbra::campaign
