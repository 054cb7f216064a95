#pragma once

// Where the import's rows come from: a CSV file, or one sheet of an Excel
// workbook (.xlsx), read record by record in bounded memory. A record's line
// is the CSV file's line or the sheet's row number, so every message and the
// journal name a row the operator can find in the file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolumbra::campaign {

struct SourceRecord {
  std::vector<std::string> fields;
  int64_t line = 0;  // the file's line, or the sheet's row (1-based)
};

// How a receivers file is read.
struct SourceChoice {
  // Separates a CSV file's fields; 0: found from its header line.
  char separator = 0;
  // A workbook's sheet, by its name; empty: the first.
  std::string sheet;
  // The column that holds the receivers when no header names `receiver`;
  // a CSV header naming it settles the separator as `receiver` does.
  std::string receiverColumn;
};

// Whether the file is a workbook: it starts as a zip archive does, or its
// name ends in ".xlsx" (any case). A file that cannot be read is not one.
bool IsWorkbook(const std::string& path);

class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // The next record; false at the end. Blank lines and empty rows are
  // skipped. Fails with Exception for malformed input, naming the file.
  virtual bool Next(SourceRecord& record) = 0;

  // Whether the file is still the one opened and as it was (its size,
  // modification time, device and inode); `atEnd`: and its path still names
  // it, not replaced or removed.
  virtual bool Unchanged(bool atEnd) const = 0;

  // The CSV file's separator, as given or found; 0 for a workbook.
  virtual char Separator() const noexcept = 0;

  // Bytes of the CSV file read so far; 0 for a workbook (its sheet is
  // inflated from the archive: no figure to set against the file's size).
  virtual uint64_t BytesRead() const noexcept = 0;
};

// The records of the receivers file at `path`, a workbook or CSV as
// IsWorkbook tells: what the import reads, and what a preview of the file
// can show. A workbook's rows are as wide as its first row at least
// (a sheet leaves out trailing empty cells). `remedy` ends the message when
// a CSV header reads with two separators. Fails with Exception for a file
// that cannot be opened or read as what it is, or an unknown sheet.
std::unique_ptr<RecordSource> OpenRecords(
    const std::string& path, const SourceChoice& choice,
    std::string_view remedy = "--separator says which is meant");

}  // namespace tolumbra::campaign
