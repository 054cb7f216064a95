#include "platform/csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_path.h"

namespace tolumbra::csv {
namespace {

// The file is read this much at a time, whatever its lines' lengths.
constexpr size_t kPieceSize = size_t{64} << 10;

constexpr bool IsLineBreak(char c) noexcept { return c == '\n' || c == '\r'; }

// No byte is a blank to libcsv, which would otherwise cut spaces and tabs
// from both ends of an unquoted field: RFC 4180 keeps them.
int NoBlanks(unsigned char) { return 0; }

}  // namespace

Reader::Reader(const std::string& path, size_t maxRecordBytes, char separator)
    : path_(path),
      maxRecordBytes_(maxRecordBytes),
      separator_(separator),
      file_(OpenStdioFile(path, "rb")),
      parser_(std::make_unique<csv_parser>()),
      piece_(std::make_unique<char[]>(kPieceSize)) {
  if (!file_) throw Exception("Cannot read " + path + ": " + std::strerror(errno), ErrorKind::kFile, path);
  // Strict: a stray quote inside an unquoted field is an error, not data.
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
    throw Exception(csv_strerror(CSV_ENOMEM));
  csv_set_delim(parser_.get(), static_cast<unsigned char>(separator));
  csv_set_space_func(parser_.get(), NoBlanks);
  // A long field grows the parser's buffer by this much at a time, not by
  // its default 128 bytes.
  csv_set_blk_size(parser_.get(), kPieceSize);
}

Reader::~Reader() { csv_free(parser_.get()); }

void Reader::Fail(int64_t line, const std::string& reason) const {
  throw Exception(path_ + ": line " + std::to_string(line) + ": " + reason, ErrorKind::kCsv, path_, line);
}

void Reader::OnField(void* data, size_t size, void* self) {
  auto& reader = *static_cast<Reader*>(self);
  reader.fields_.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
}

void Reader::OnRecordEnd(int, void* self) {
  auto& reader = *static_cast<Reader*>(self);
  reader.ready_.push_back({std::move(reader.fields_), reader.lineNumber_});
  reader.fields_.clear();
  reader.recordEnded_ = true;
}

// Blanks and a line break, or the file's end, between records: no record.
bool Reader::IsBlankLine(std::string_view text, bool fileEnd) const noexcept {
  const bool broken = IsLineBreak(text.back());
  if (!broken && !fileEnd) return false;
  for (const char c : broken ? text.substr(0, text.size() - 1) : text)
    if ((c != ' ' && c != '\t') || c == separator_) return false;
  return true;
}

// `text` ends at its first line break, if it has one: the parser ends a
// record only at a line break, so a record that ends here ends at its last
// byte, and the bytes counted for the next one start after it.
void Reader::Parse(std::string_view text, bool fileEnd) {
  // A line break after a record's own, or a blank line, belongs to no record.
  // It is not parsed: libcsv, with no blanks of its own, would read a field.
  if (recordBytes_ == 0 && IsBlankLine(text, fileEnd)) {
    if (text.back() == '\n') ++lineNumber_;
    return;
  }
  if (recordBytes_ == 0) recordStart_ = lineNumber_;
  recordBytes_ += text.size();
  recordEnded_ = false;
  if (csv_parse(parser_.get(), text.data(), text.size(), OnField, OnRecordEnd, this) != text.size())
    Fail(lineNumber_, csv_strerror(csv_error(parser_.get())));
  const size_t own = recordEnded_ ? recordBytes_ - 1 : recordBytes_;
  if (own > maxRecordBytes_)
    Fail(recordStart_, "record longer than " + std::to_string(maxRecordBytes_) + " bytes");
  if (recordEnded_) recordBytes_ = 0;
  if (text.back() == '\n') ++lineNumber_;
}

bool Reader::Feed() {
  if (finished_) return false;
  if (rest_.empty()) {
    if (atEnd_) {
      finished_ = true;
      if (csv_fini(parser_.get(), OnField, OnRecordEnd, this) != 0)
        Fail(recordStart_, "a quoted field is not closed");
      return true;
    }
    const size_t length = std::fread(piece_.get(), 1, kPieceSize, file_.get());
    if (length < kPieceSize && std::ferror(file_.get()))
      throw Exception("Cannot read " + path_ + ": " + std::strerror(errno), ErrorKind::kFile, path_);
    atEnd_ = length < kPieceSize;
    bytesRead_ += length;
    rest_ = std::string_view(piece_.get(), length);
    // Spreadsheets often begin their UTF-8 files with a byte-order mark.
    if (!started_ && rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
    started_ = true;
    return true;
  }
  // One line at a time, so the record it ends is read while it is at hand.
  size_t end = std::min(rest_.find('\n'), rest_.size());
  end = std::min(rest_.substr(0, end).find('\r'), end);
  end = end < rest_.size() ? end + 1 : end;
  Parse(rest_.substr(0, end), atEnd_ && end == rest_.size());
  rest_.remove_prefix(end);
  return true;
}

FileState Reader::OpenFileState() const { return StateOfOpenFile(::fileno(file_.get()), path_); }

bool Reader::Next(Record& record) {
  while (ready_.empty())
    if (!Feed()) return false;
  record = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace tolumbra::csv
