#pragma once

// Reads the rows of one sheet of an Excel workbook (.xlsx) record by record:
// the archive through libzip, each part streamed through libxml2's SAX2 push
// parser in pieces as libzip inflates them. The sheet is never held whole;
// the shared strings table is (cells refer to it by index), within bounds.
//
// What a record holds:
// - one field per column up to the row's last stored cell, as UTF-8; a column
//   with no cell is an empty field in its place (a cell's column comes from
//   its reference, "C7" being the third);
// - shared strings, inline strings (rich text runs joined, phonetic hints
//   left out), formula strings and error values as their text; booleans as
//   "TRUE" or "FALSE";
// - numbers as stored ("9120000001", "0.5"; a date as its serial number),
//   except that a whole number of at most 15 digits stored in exponent form
//   is given as its digits ("9.89120000001E+11" is "989120000001"): a phone
//   number typed as a number comes back as typed. Any other exponent form
//   stays as stored.
// A cell without a value (only formatted) counts as absent, and a row with no
// value is skipped; a record carries its row number, so rows skipped or left
// out of the sheet show as gaps in the numbers.
//
// Bounds, whatever the archive's headers claim: the bytes inflated from each
// part, the shared strings' count and text, a row's text and its columns.
// Untrusted XML is read as elsewhere in the platform layer: no network, a
// document type declaration refused, nesting bounded.
//
// Every failure is an Exception of kind kFile naming the file: one that
// cannot be opened, is not a zip archive or holds no workbook, or whose
// named part is malformed or over a bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolumbra::xlsx {

struct Record {
  std::vector<std::string> fields;
  int64_t row = 0;  // the sheet's row number (1-based)
};

struct Limits {
  size_t maxRecordBytes = size_t{1} << 20;  // text of one row's cells
  int maxColumns = 16384;                   // Excel's own (A to XFD), and at most that
  size_t maxSharedStrings = size_t{1} << 21;
  size_t maxSharedStringBytes = size_t{64} << 20;  // their text together
  uint64_t maxSheetBytes = uint64_t{1} << 30;      // inflated, the sheet's part
  uint64_t maxPartBytes = uint64_t{64} << 20;      // inflated, every other part
};

// The names of the workbook's sheets, in the workbook's order.
std::vector<std::string> SheetNames(const std::string& path, const Limits& limits = {});

class Reader final {
 public:
  // Opens the workbook and reads its shared strings; the sheet named
  // `sheetName` (exactly, as SheetNames gives it), or the first when it is
  // empty. Fails for an unknown sheet name.
  explicit Reader(const std::string& path, const std::string& sheetName = {}, const Limits& limits = {});
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const std::string& SheetName() const noexcept;

  // The next row that has a cell; false at the end of the sheet.
  bool Next(Record& record);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolumbra::xlsx
