#pragma once

// Reads a CSV file (RFC 4180) record by record through libcsv, holding only
// the record at hand: a file of any length is read in constant memory. A
// UTF-8 byte-order mark at its start is not part of the first field.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct csv_parser;

namespace tolumbra::csv {

struct Record {
  std::vector<std::string> fields;
  // The file's line on which the record ends (1-based); a quoted field may
  // hold line breaks, so a record can span lines.
  int64_t line = 0;
};

class Reader final {
 public:
  // Fails with Exception when the file cannot be opened.
  explicit Reader(const std::string& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next record; false at the end of the file. Blank lines are skipped.
  // Fails with Exception on a read error or malformed CSV, naming the line.
  bool Next(Record& record);

 private:
  static void OnField(void* data, size_t size, void* self);
  static void OnRecordEnd(int terminator, void* self);
  bool Feed();  // parses the next line of the file; false at its end

  std::string path_;
  struct FileClose {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileClose> file_;
  std::unique_ptr<csv_parser> parser_;
  std::vector<std::string> fields_;  // of the record being parsed
  std::deque<Record> ready_;
  char* line_ = nullptr;  // getline's buffer, as large as the longest line
  size_t lineRoom_ = 0;
  int64_t lineNumber_ = 0;
  bool finished_ = false;
};

// One field written as CSV: quoted (doubling inner quotes) when it holds a
// comma, a quote, a line break or surrounding blanks.
std::string Field(std::string_view text);

}  // namespace tolumbra::csv
