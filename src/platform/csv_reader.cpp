/*
 * Turns a CSV file into records by pushing it through libcsv a line at a time. Next calls Feed
 * until a record is queued; the parser's callbacks collect fields and, at a record's end, move
 * them to the queue. At the end of the file a last flush completes a record that lacks its line
 * break.
 */
#include "platform/csv_reader.h"

#include <csv.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/exception.h"

namespace tolumbra::csv {

Reader::Reader(const std::string& path)
    : path_(path), file_(std::fopen(path.c_str(), "rb")), parser_(std::make_unique<csv_parser>()) {
  if (!file_) throw Exception("Cannot read " + path + ": " + std::strerror(errno));
  // Strict: a stray quote inside an unquoted field is an error, not data.
  if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
    throw Exception("Out of memory");
}

Reader::~Reader() {
  csv_free(parser_.get());
  // getline allocates this buffer with malloc, so it goes back through free.
  std::free(line_);
}

void Reader::OnField(void* data, size_t size, void* self) {
  auto& reader = *static_cast<Reader*>(self);
  reader.fields_.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
}

void Reader::OnRecordEnd(int, void* self) {
  auto& reader = *static_cast<Reader*>(self);
  reader.ready_.push_back({std::move(reader.fields_), reader.lineNumber_});
  // A moved-from vector has unspecified contents; clearing makes sure the next record starts
  // empty.
  reader.fields_.clear();
}

bool Reader::Feed() {
  if (finished_) return false;
  // The file goes to the parser a line at a time so each record knows its line.
  errno = 0;
  const ssize_t length = ::getline(&line_, &lineRoom_, file_.get());
  if (length < 0 && std::ferror(file_.get()))
    throw Exception("Cannot read " + path_ + ": " + std::strerror(errno));
  if (length <= 0) {
    // Set before the flush, so a later call neither reads nor flushes again.
    finished_ = true;
    if (csv_fini(parser_.get(), OnField, OnRecordEnd, this) != 0)
      throw Exception(path_ + ": line " + std::to_string(lineNumber_) +
                      ": a quoted field is not closed");
    return !ready_.empty();
  }
  ++lineNumber_;
  std::string_view text(line_, static_cast<size_t>(length));
  // Spreadsheets often begin their UTF-8 files with a byte-order mark.
  if (lineNumber_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (csv_parse(parser_.get(), text.data(), text.size(), OnField, OnRecordEnd, this) != text.size())
    throw Exception(path_ + ": line " + std::to_string(lineNumber_) + ": " +
                    csv_strerror(csv_error(parser_.get())));
  // Means a line was read, not that a record is ready: a line that ends inside a quoted field
  // queues nothing, and Next feeds again.
  return true;
}

bool Reader::Next(Record& record) {
  while (ready_.empty())
    if (!Feed()) return false;
  record = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

std::string Field(std::string_view text) {
  // The parser drops blanks around an unquoted field, so leading or trailing spaces survive only
  // inside quotes.
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  // Room for the worst case, every character a doubled quote plus the enclosing pair: a"b gets 8
  // bytes, uses 6 and is cut to that.
  std::string out(text.size() * 2 + 2, '\0');
  out.resize(csv_write(out.data(), out.size(), text.data(), text.size()));
  return out;
}

}  // namespace tolumbra::csv
