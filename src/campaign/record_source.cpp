#include "campaign/record_source.h"

#include <fstream>

#include "campaign/import.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/file_path.h"
#include "platform/file_read.h"
#include "platform/xlsx_reader.h"

namespace tolumbra::campaign {

namespace {

// A record may take up to this many bytes, in either kind of file.
constexpr size_t kMostRecordBytes = size_t{1} << 20;

class CsvSource final : public RecordSource {
 public:
  CsvSource(const std::string& path, char separator)
      : path_(path),
        separator_(separator),
        reader_(path, kMostRecordBytes, separator),
        opened_(reader_.OpenFileState()) {}

  char Separator() const noexcept override { return separator_; }
  uint64_t BytesRead() const noexcept override { return reader_.BytesRead(); }

  bool Next(SourceRecord& record) override {
    if (!reader_.Next(record_)) return false;
    record.fields = std::move(record_.fields);
    record.line = record_.line;
    return true;
  }

  bool Unchanged(bool atEnd) const override {
    if (reader_.OpenFileState() != opened_) return false;
    if (!atEnd) return true;
    try {
      return StateOfPath(path_) == opened_;
    } catch (const FileReadError&) {
      return false;
    }
  }

 private:
  std::string path_;
  char separator_;
  csv::Reader reader_;
  FileState opened_;
  csv::Record record_;
};

// The workbook reader reads the archive by its path, so the file's state is
// the path's: taken before the workbook is opened and checked after, it
// covers the file the reader opened.
class WorkbookSource final : public RecordSource {
 public:
  WorkbookSource(const std::string& path, const std::string& sheet)
      : path_(path), opened_(StateOfPath(path)), reader_(path, sheet, LimitsOf()) {}

  bool Next(SourceRecord& record) override {
    if (!reader_.Next(record_)) return false;
    if (!width_) width_ = record_.fields.size();
    if (record_.fields.size() < width_) record_.fields.resize(width_);
    record.fields = std::move(record_.fields);
    record.line = record_.row;
    return true;
  }

  char Separator() const noexcept override { return 0; }
  uint64_t BytesRead() const noexcept override { return 0; }

  bool Unchanged(bool) const override {
    try {
      return StateOfPath(path_) == opened_;
    } catch (const FileReadError&) {
      return false;
    }
  }

 private:
  static xlsx::Limits LimitsOf() {
    xlsx::Limits limits;
    limits.maxRecordBytes = kMostRecordBytes;
    return limits;
  }

  std::string path_;
  FileState opened_;
  xlsx::Reader reader_;
  xlsx::Record record_;
  size_t width_ = 0;  // the first row's
};

}  // namespace

bool IsWorkbook(const std::string& path) {
  constexpr std::string_view kZipMagic("PK\x03\x04", 4);
  char start[4] = {};
  std::ifstream file(PathFromUtf8(path), std::ios::binary);
  if (!file) return false;
  if (file.read(start, sizeof start) && std::string_view(start, sizeof start) == kZipMagic)
    return true;
  constexpr std::string_view kExtension = ".xlsx";
  return path.size() > kExtension.size() &&
         EqualsIgnoringAsciiCase(std::string_view(path).substr(path.size() - kExtension.size()),
                                 kExtension);
}

std::unique_ptr<RecordSource> OpenRecords(const std::string& path, const SourceChoice& choice,
                                          std::string_view remedy) {
  if (IsWorkbook(path)) return std::make_unique<WorkbookSource>(path, choice.sheet);
  const char separator = choice.separator ? choice.separator
                                          : DetectSeparator(path, remedy, choice.receiverColumn);
  return std::make_unique<CsvSource>(path, separator);
}

}  // namespace tolumbra::campaign
