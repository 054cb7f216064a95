/*
 * Rows go straight into a libxlsxwriter workbook built under a temporary name, which the rename at
 * the end of Close turns into the real file. WriteHeader and WriteRow share Write, which fills row
 * `row_` and then moves on; once Close has given the workbook away, Write throws. Cleanup rests on
 * member order: `workbook_` is destroyed before `partial_`, so the partial file is closed before
 * it is removed.
 */
#include "platform/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/exception.h"
#include "platform/file_path.h"

namespace tolumbra::xlsx {

void Writer::WorkbookClose::operator()(lxw_workbook* workbook) const noexcept { workbook_close(workbook); }

Writer::FileRemove::~FileRemove() { std::remove(path.c_str()); }

Writer::Writer(const std::string& path, const std::string& sheetName)
    : path_(path), partial_{path + ".partial"} {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  workbook_.reset(workbook_new_opt(partial_.path.c_str(), &options));
  if (!workbook_) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);  // or its temporary file could not be made
  // workbook_add_worksheet answers a bad name with a bare null, so the name is checked first to
  // have a reason to report.
  if (const lxw_error error = workbook_validate_sheet_name(workbook_.get(), sheetName.c_str());
      error != LXW_NO_ERROR)
    Fail(error);
  sheet_ = workbook_add_worksheet(workbook_.get(), sheetName.c_str());
  bold_ = workbook_add_format(workbook_.get());
  if (!sheet_ || !bold_) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  format_set_bold(bold_);
}

Writer::~Writer() = default;

void Writer::Fail(int error) const {
  throw Exception("Cannot write " + path_ + ": " + lxw_strerror(static_cast<lxw_error>(error)),
                  ErrorKind::kFile, path_);
}

void Writer::WriteHeader(const std::vector<std::string>& names) {
  std::vector<Cell> cells(names.begin(), names.end());
  Write(cells, bold_);
  worksheet_freeze_panes(sheet_, 1, 0);
}

void Writer::WriteRow(const std::vector<Cell>& cells) { Write(cells, nullptr); }

void Writer::Write(const std::vector<Cell>& cells, lxw_format* format) {
  if (!workbook_)
    throw Exception("Cannot write " + path_ + ": the workbook is closed", ErrorKind::kFile, path_);
  for (size_t column = 0; column < cells.size(); ++column) {
    // Column 65,536 would wrap to 0 in the 16-bit lxw_col_t and pass libxlsxwriter's own bounds
    // check.
    if (column > LXW_COL_MAX) Fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);  // not cut to lxw_col_t
    const auto col = static_cast<lxw_col_t>(column);
    const lxw_error error =
        std::holds_alternative<double>(cells[column])
            ? worksheet_write_number(sheet_, row_, col, std::get<double>(cells[column]), format)
            : worksheet_write_string(sheet_, row_, col, std::get<std::string>(cells[column]).c_str(), format);
    if (error != LXW_NO_ERROR) Fail(error);
  }
  // Reached only when no cell failed; an empty `cells` still uses up a row, left blank.
  ++row_;
}

void Writer::Close() {
  // A second call does nothing, even when the first one failed.
  if (!workbook_) return;
  // workbook_close frees the workbook whatever its outcome.
  const lxw_error error = workbook_close(workbook_.release());
  sheet_ = nullptr;
  bold_ = nullptr;
  if (error != LXW_NO_ERROR) Fail(error);
  std::error_code failure;
  std::filesystem::rename(PathFromUtf8(partial_.path), PathFromUtf8(path_), failure);
  if (failure) throw Exception("Cannot write " + path_ + ": " + failure.message(), ErrorKind::kFile, path_);
}

}  // namespace tolumbra::xlsx
