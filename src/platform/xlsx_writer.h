#pragma once

// Writes an Excel workbook (.xlsx) of one sheet row by row through
// libxlsxwriter in its constant memory mode: each row goes to a temporary
// file as soon as the next one starts, so a sheet of any length is written in
// bounded memory. Close writes the workbook beside its path (the path and
// ".partial") and then moves it into place: a file already at the path stays
// whole until the new workbook is complete.

#include <memory>
#include <string>
#include <variant>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tolumbra::xlsx {

// A cell's value: text, written as a string cell whatever it holds (a text
// starting with '=' is never a formula), or a number.
using Cell = std::variant<std::string, double>;

class Writer final {
 public:
  // Starts the workbook at `path` with one sheet named `sheetName`. Fails with
  // Exception (kind kFile, the path) for a sheet name Excel refuses.
  explicit Writer(const std::string& path, const std::string& sheetName = "Sheet1");
  // Without Close nothing is written, and the path is left as it was.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The first row, bold, kept in view (frozen) while the sheet scrolls; only
  // before any other row.
  void WriteHeader(const std::vector<std::string>& names);
  // The next row. A text is cut at a NUL character. Fails with Exception
  // (kind kFile) past Excel's bounds: 1,048,576 rows, 16,384 columns,
  // 32,767 characters a cell.
  void WriteRow(const std::vector<Cell>& cells);

  // Writes the workbook's file. Fails with Exception (kind kFile, the path)
  // with libxlsxwriter's reason when it cannot be written.
  void Close();

 private:
  void Write(const std::vector<Cell>& cells, lxw_format* format);
  [[noreturn]] void Fail(int error) const;

  // libxlsxwriter releases a sheet's temporary file only in workbook_close,
  // so a workbook given up is closed too, to the partial file, which is then
  // removed.
  struct WorkbookClose {
    void operator()(lxw_workbook* workbook) const noexcept;
  };
  struct FileRemove {
    std::string path;
    ~FileRemove();
  };
  std::string path_;
  FileRemove partial_;  // removed once the workbook is closed, whatever the outcome
  std::unique_ptr<lxw_workbook, WorkbookClose> workbook_;
  lxw_worksheet* sheet_ = nullptr;  // owned by the workbook
  lxw_format* bold_ = nullptr;      // owned by the workbook
  unsigned row_ = 0;                // the next row (0-based)
};

}  // namespace tolumbra::xlsx
