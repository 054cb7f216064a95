#pragma once

// Reads a CSV file (RFC 4180) record by record through libcsv, in pieces of
// fixed size, holding one piece and the record at hand: a file of any
// length, or with lines of any length, is read in bounded memory. A record
// longer than the reader's limit is refused as soon as it passes it.
// A UTF-8 byte-order mark at its start is not part of the first field.
// Fields are as written: spaces and tabs around an unquoted field are part
// of it, and a quoted field stands between its separators with nothing
// around its quotes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"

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
  // Fails with Exception when the file cannot be opened. A record may take
  // up to `maxRecordBytes` bytes of the file (quotes and separators included,
  // its line break not); `separator` separates the fields.
  explicit Reader(const std::string& path, size_t maxRecordBytes = size_t{1} << 20,
                  char separator = ',');
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next record; false at the end of the file. Blank lines are skipped.
  // Fails with Exception on a read error, malformed CSV or a record longer
  // than the limit, naming the line (for a record too long or a quoted field
  // never closed, the line on which the record starts).
  bool Next(Record& record);

  // The state of the file as it is open now (fstat); fails with
  // FileReadError. A file written to while it is read shows a new one.
  FileState OpenFileState() const;

  // Bytes of the file read so far, up to the piece at hand (a byte-order
  // mark counted): what a progress figure sets against the file's size.
  uint64_t BytesRead() const noexcept { return bytesRead_; }

 private:
  static void OnField(void* data, size_t size, void* self);
  static void OnRecordEnd(int terminator, void* self);
  bool Feed();  // reads a piece of the file or parses a line of it; false at its end
  // Up to and including one line break; `fileEnd`: the file's last bytes.
  void Parse(std::string_view text, bool fileEnd);
  bool IsBlankLine(std::string_view text, bool fileEnd) const noexcept;
  [[noreturn]] void Fail(int64_t line, const std::string& reason) const;

  std::string path_;
  size_t maxRecordBytes_;
  char separator_;
  struct FileClose {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileClose> file_;
  std::unique_ptr<csv_parser> parser_;
  std::unique_ptr<char[]> piece_;  // the file's bytes at hand, of a fixed size
  std::string_view rest_;          // what of them is still to be parsed
  std::vector<std::string> fields_;  // of the record being parsed
  std::deque<Record> ready_;
  int64_t lineNumber_ = 1;   // the line the next byte is on
  int64_t recordStart_ = 0;  // the line the record being parsed starts on
  size_t recordBytes_ = 0;   // bytes of the file fed for it so far
  uint64_t bytesRead_ = 0;   // of the file, every piece read
  bool recordEnded_ = false;  // a record ended in the last text parsed
  bool started_ = false;      // the first piece was read
  bool atEnd_ = false;        // the last piece was read
  bool finished_ = false;     // and parsed to its end
};

}  // namespace tolumbra::csv
