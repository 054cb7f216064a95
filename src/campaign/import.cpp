#include "campaign/import.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "campaign/parts.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/file_read.h"
#include "platform/phone_number.h"
#include "platform/trim.h"
#include "platform/xml_text.h"

namespace tolumbra::campaign {

namespace {

// Cells lose only blanks: any other control character makes them bad ones.
constexpr std::string_view kBlanks = " \t";

// What numbers are written with between their digits.
constexpr std::string_view kPunctuation = " -.()";

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits, with one leading "+" and punctuation between them allowed.
bool IsReceiverNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return std::ranges::any_of(text, IsDigit) && std::ranges::all_of(text, [](char c) {
           return IsDigit(c) || kPunctuation.find(c) != std::string_view::npos;
         });
}

// What is sent for a receiver: its digits as written, a leading "+" kept.
std::string Dialled(std::string_view text) {
  std::string out(text.starts_with('+') ? "+" : "");
  std::ranges::copy_if(text, std::back_inserter(out), IsDigit);
  return out;
}

// UTF-8 characters: every byte that does not continue a sequence.
int64_t Characters(std::string_view text) {
  return std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// A header of more columns is refused: a receivers file has a handful.
constexpr size_t kMostColumns = 1024;

template <typename Record>  // csv::Record or SourceRecord
void CheckColumnCount(const Record& header, const std::string& path) {
  if (header.fields.size() > kMostColumns)
    throw Exception(path + ": line " + std::to_string(header.line) + ": the header row has " +
                    std::to_string(header.fields.size()) + " columns, more than the limit of " +
                    std::to_string(kMostColumns));
}

// A cell of blanks only is an empty one.
std::string_view UnlessBlank(std::string_view cell) {
  return Trim(cell, kBlanks).empty() ? std::string_view() : cell;
}

struct Columns {
  size_t count = 0;
  std::optional<size_t> receiver, message, sender;
  std::vector<std::string> names;  // every column's, in order
};

Columns ReadHeader(const SourceRecord& header, const std::string& path,
                   std::string_view receiverColumn) {
  CheckColumnCount(header, path);
  Columns columns;
  columns.count = header.fields.size();
  const std::string where = path + ": line " + std::to_string(header.line) + ": ";
  std::unordered_set<std::string_view> seen;
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string_view name = Trim(header.fields[i], kBlanks);
    std::optional<size_t>* slot = EqualsIgnoringAsciiCase(name, "receiver")  ? &columns.receiver
                                  : EqualsIgnoringAsciiCase(name, "message") ? &columns.message
                                  : EqualsIgnoringAsciiCase(name, "sender")  ? &columns.sender
                                                                             : nullptr;
    if (!seen.insert(name).second || (slot && *slot))
      throw Exception(where + "column '" + std::string(name) + "' named twice");
    // Other columns are there for the text's fields.
    if (slot) *slot = i;
    columns.names.emplace_back(name);
  }
  if (!receiverColumn.empty() && !EqualsIgnoringAsciiCase(receiverColumn, "receiver")) {
    const auto named = std::ranges::find_if(columns.names, [&](const std::string& name) {
      return EqualsIgnoringAsciiCase(name, receiverColumn);
    });
    if (named == columns.names.end())
      throw Exception(where + "the header row names no '" + std::string(receiverColumn) +
                      "' column (the receivers' column)");
    // Two columns of receivers would leave one of them unsent.
    if (columns.receiver)
      throw Exception(where + "the header row names a 'receiver' column besides '" +
                      std::string(receiverColumn) + "', the receivers' column");
    const auto index = static_cast<size_t>(named - columns.names.begin());
    if (columns.message == index || columns.sender == index)
      throw Exception(where + "the column '" + *named + "' cannot hold the receivers");
    columns.receiver = index;
  }
  if (!columns.receiver)
    throw Exception(where + "the header row names no 'receiver' column");
  return columns;
}

// One row of the file, read and checked.
struct Row {
  enum Kind { kGood, kBad, kDuplicate, kExcluded } kind = kGood;
  std::string written;           // the receiver as the row writes it
  std::string receiver, number;  // what is sent (its digits); E.164
  std::optional<std::string> message, sender;
  std::string reason;  // why it is a bad or an excluded row
  BadRowKind badKind = BadRowKind::kNotANumber;
};

class RowReader final {
 public:
  RowReader(Journal& journal, const Columns& columns, const ImportOptions& options)
      : journal_(journal),
        columns_(columns),
        options_(options),
        commonMessage_(!journal.Settings().message.empty()),
        fill_(options.messageTemplate && options.messageTemplate->HasFields()) {
    if (fill_)
      for (const std::string& field : options.messageTemplate->Fields())
        fieldColumns_.emplace(
            field, std::ranges::find(columns.names, field) - columns.names.begin());
  }

  // The receiver as the row writes it, blanks around it dropped.
  std::string Receiver(const SourceRecord& record) const {
    return std::string(Trim(Cell(record, columns_.receiver).value_or(""), kBlanks));
  }

  // `number` is what the library read from the row's receiver.
  Row Read(const SourceRecord& record, const phone::ReadResult& number) {
    Row row;
    row.written = Receiver(record);
    row.message = Cell(record, columns_.message);
    row.sender = Cell(record, columns_.sender);
    if (row.sender) row.sender = std::string(Trim(*row.sender, kBlanks));
    if (record.fields.size() != columns_.count) {
      row.badKind = BadRowKind::kFieldCount;
      row.reason = std::to_string(record.fields.size()) + " fields where the header names " +
                   std::to_string(columns_.count);
    } else {
      Check(row, record, number);
    }
    if (!row.reason.empty() && row.kind == Row::kGood) row.kind = Row::kBad;
    return row;
  }

 private:
  static std::optional<std::string> Cell(const SourceRecord& record,
                                         const std::optional<size_t>& column) {
    if (!column || *column >= record.fields.size() || UnlessBlank(record.fields[*column]).empty())
      return std::nullopt;
    return record.fields[*column];
  }

  void Check(Row& row, const SourceRecord& record, const phone::ReadResult& read) {
    if (row.written.empty()) {
      row.badKind = BadRowKind::kEmptyReceiver;
      row.reason = "the receiver is empty";
      return;
    }
    // Not shown: a text of any length may stand where a number should.
    if (const int64_t length = Characters(row.written);
        length > static_cast<int64_t>(phone::kMostNumberCharacters)) {
      row.badKind = BadRowKind::kReceiverTooLong;
      row.reason = "the receiver is " + std::to_string(length) +
                   " characters long, longer than a phone number is written (" +
                   std::to_string(phone::kMostNumberCharacters) + ")";
      return;
    }
    // What is sent is the file's digits: the rest may only be punctuation.
    if (!IsReceiverNumber(row.written)) {
      row.badKind = BadRowKind::kNotANumber;
      row.reason = "the receiver '" + row.written +
                   "' is not a number (digits, a leading + allowed, spaces, dashes, dots and "
                   "parentheses between them)";
      return;
    }
    if (!read.ok) {
      row.badKind = NumberProblemKind(read);
      row.reason = "the receiver " + row.written + NumberProblem(read);
      return;
    }
    row.receiver = Dialled(row.written);
    row.number = read.normalized;
    if (options_.exclude)
      if (const std::string* list = options_.exclude->Find(row.number)) {
        row.kind = Row::kExcluded;
        row.reason = "on the opt-out list " + *list;
        return;
      }
    if (!row.message && fill_ && !Fill(row, record)) return;
    if (!row.message && !commonMessage_) {
      row.badKind = BadRowKind::kNoText;
      row.reason = "no message text (the row has none and --message gives none)";
      return;
    }
    if (row.message)
      if (auto problem = TextProblem(*row.message, options_.maxLength)) {
        row.badKind = TextProblemKind(*row.message);
        row.reason = "the message " + *problem;
        return;
      }
    if (row.sender)
      if (auto problem = TextProblem(*row.sender, options_.maxLength)) {
        row.badKind = TextProblemKind(*row.sender);
        row.reason = "the sender " + *problem;
        return;
      }
    if (auto first = journal_.FirstWithNumber(row.number)) {
      row.kind = Row::kDuplicate;
      row.badKind = BadRowKind::kDuplicate;
      row.reason = "the receiver " + row.written + " is " + first->second + " on line " +
                   std::to_string(first->first);
    }
  }

  // Worded to follow "the receiver X".
  static std::string NumberProblem(const phone::ReadResult& read) {
    using Fault = phone::ReadResult::Fault;
    switch (read.fault) {
      case Fault::kNotValid:
        return " is not a valid number (--allow-any-number sends to a possible one)";
      case Fault::kNotMobile:
        return " is a " + read.reason +
               " number, which cannot take an SMS (--allow-any-number sends to it)";
      case Fault::kNone:
      case Fault::kNotPossible: break;
    }
    return " is not a possible number: " + read.reason;
  }

  static BadRowKind NumberProblemKind(const phone::ReadResult& read) {
    using Fault = phone::ReadResult::Fault;
    return read.fault == Fault::kNotValid    ? BadRowKind::kNotValid
           : read.fault == Fault::kNotMobile ? BadRowKind::kNotMobile
                                             : BadRowKind::kNotPossible;
  }

  // Of a text TextProblem refuses.
  static BadRowKind TextProblemKind(std::string_view text) {
    if (const auto fault = xml::FindTextFault(text))
      return fault->kind == xml::TextFault::Kind::kInvalidUtf8 ? BadRowKind::kInvalidUtf8
                                                               : BadRowKind::kNotXmlCharacter;
    return BadRowKind::kTooLong;
  }

  // The common text with the row's fields, as written; false, with the
  // reason, for a field that is empty or blank.
  bool Fill(Row& row, const SourceRecord& record) {
    std::string empty;
    row.message = options_.messageTemplate->Fill(
        [&](const std::string& field) -> std::string_view {
          return UnlessBlank(record.fields[fieldColumns_.at(field)]);
        },
        options_.allowEmptyFields, empty);
    if (row.message) return true;
    row.badKind = BadRowKind::kEmptyField;
    row.reason = "the column '" + empty + "' is empty, and the text uses {" + empty +
                 "} (--allow-empty-fields sends it empty)";
    return false;
  }

  Journal& journal_;
  const Columns& columns_;
  const ImportOptions& options_;
  bool commonMessage_;
  bool fill_;
  std::map<std::string, size_t> fieldColumns_;
};

// A row to send as a preview shows it: its text, or the common one.
PreviewRow Preview(int64_t line, const Row& row, const std::string& commonMessage) {
  PreviewRow preview{line, row.receiver, row.message.value_or(commonMessage), row.sender, {}, 0};
  preview.parts = CountParts(preview.text);
  preview.room = RoomInLastPart(preview.text);
  return preview;
}

// The rows read at a time: the numbers of a chunk are read on several
// threads, the rows then checked and added in line order on this one. Its
// bytes are bounded too, since a record may be up to 1 MiB.
constexpr size_t kChunkRows = 4096;
constexpr size_t kChunkBytes = size_t{8} << 20;

// libphonenumber's parse is most of an import's time; its reader is safe to
// share between threads.
void ReadNumbers(const phone::NumberReader& reader, phone::NumberRule rule,
                 const std::vector<std::string>& receivers, std::vector<phone::ReadResult>& out) {
  out.assign(receivers.size(), {});
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  const size_t share = (receivers.size() + threads - 1) / threads;
  auto read = [&](size_t from) {
    for (size_t i = from; i < std::min(receivers.size(), from + share); ++i)
      if (receivers[i].size() <= phone::kMostNumberCharacters && IsReceiverNumber(receivers[i]))
        out[i] = reader.Read(receivers[i], rule);
  };
  std::vector<std::jthread> helpers;
  for (size_t from = share; from < receivers.size(); from += share) helpers.emplace_back(read, from);
  read(0);
}

// The numbers of one chunk, read on threads of their own while this thread
// adds the rows of the chunk before it.
class ChunkNumbers final {
 public:
  ChunkNumbers() = default;
  ChunkNumbers(const ChunkNumbers&) = delete;
  ChunkNumbers& operator=(const ChunkNumbers&) = delete;
  ~ChunkNumbers() { Wait(); }

  void Start(const phone::NumberReader& reader, phone::NumberRule rule,
             std::vector<std::string> receivers) {
    Wait();
    receivers_ = std::move(receivers);
    failure_ = nullptr;
    auto work = [this, &reader, rule] {
      try {
        ReadNumbers(reader, rule, receivers_, read_);
      } catch (...) {
        failure_ = std::current_exception();
      }
    };
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();  // no thread to spare: read them here
    }
  }

  // Once they are all read.
  const std::vector<phone::ReadResult>& Get() {
    Wait();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return read_;
  }

 private:
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<std::string> receivers_;
  std::vector<phone::ReadResult> read_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Up to a chunk of records; false when the file has none left.
bool ReadChunk(RecordSource& reader, std::vector<SourceRecord>& chunk) {
  chunk.clear();
  size_t bytes = 0;
  SourceRecord record;
  while (chunk.size() < kChunkRows && bytes < kChunkBytes && reader.Next(record)) {
    for (const auto& field : record.fields) bytes += field.size();
    chunk.push_back(std::move(record));
  }
  return !chunk.empty();
}

}  // namespace

std::optional<std::string> TextProblem(std::string_view text, int64_t maxLength) {
  if (auto problem = xml::XmlTextProblem(text)) return "cannot be sent: " + *problem;
  const int64_t characters = Characters(text);
  if (characters > maxLength)
    return "is " + std::to_string(characters) + " characters long, more than the limit of " +
           std::to_string(maxLength);
  return std::nullopt;
}

namespace {

// One reading of a header row, for a message: its separator and its first
// columns, each cut short.
std::string HeaderReading(char separator, const csv::Record& header) {
  constexpr size_t kShownColumns = 6, kShownBytes = 24;
  std::string out = separator == '\t' ? "a tab" : std::string("'") + separator + "'";
  out += " (";
  for (size_t i = 0; i < std::min(header.fields.size(), kShownColumns); ++i) {
    const std::string_view name = Trim(header.fields[i], kBlanks);
    if (i > 0) out += " | ";
    // Cut before a character, not inside one.
    size_t cut = std::min(name.size(), kShownBytes);
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    out += name.substr(0, cut);
    if (cut < name.size()) out += "...";
  }
  if (header.fields.size() > kShownColumns) out += " | ...";
  return out + ")";
}

}  // namespace

char DetectSeparator(const std::string& path, std::string_view remedy,
                     std::string_view receiverColumn) {
  // The readings in which the separator splits the header and a column is
  // named receiver: one is the file's; with two, either may be.
  std::vector<std::pair<char, csv::Record>> named;
  for (const char separator : {',', ';', '\t'}) {
    csv::Reader reader(path, size_t{1} << 20, separator);
    csv::Record header;
    try {
      if (!reader.Next(header)) return ',';
    } catch (const Exception&) {
      continue;  // not CSV with this separator; the import says why with the chosen one
    }
    const bool receiver = std::ranges::any_of(header.fields, [&](const std::string& f) {
      const std::string_view name = Trim(f, kBlanks);
      return EqualsIgnoringAsciiCase(name, "receiver") ||
             (!receiverColumn.empty() && EqualsIgnoringAsciiCase(name, receiverColumn));
    });
    if (receiver && header.fields.size() > 1) named.emplace_back(separator, std::move(header));
  }
  if (named.empty()) return ',';
  if (named.size() > 1)
    throw Exception(path + ": line " + std::to_string(named[0].second.line) +
                    ": the header row names a 'receiver' column with " +
                    HeaderReading(named[0].first, named[0].second) + " and with " +
                    HeaderReading(named[1].first, named[1].second) + "; " + std::string(remedy));
  return named[0].first;
}

std::vector<std::string> HeaderColumns(const std::string& path, char separator) {
  csv::Reader reader(path, size_t{1} << 20, separator);
  csv::Record record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
  CheckColumnCount(record, path);
  std::vector<std::string> names;
  for (const auto& field : record.fields) names.emplace_back(Trim(field, kBlanks));
  return names;
}

SourceChoice SourceChoiceOf(const ImportOptions& options) {
  return {options.separator, options.sheet, options.receiverColumn};
}

std::vector<std::string> HeaderColumns(const std::string& path, const ImportOptions& options) {
  const std::unique_ptr<RecordSource> source = OpenRecords(path, SourceChoiceOf(options));
  SourceRecord record;
  if (!source->Next(record)) throw Exception(path + " has no header row");
  CheckColumnCount(record, path);
  std::vector<std::string> names;
  for (const auto& field : record.fields) names.emplace_back(Trim(field, kBlanks));
  return names;
}

std::optional<std::string> MissingField(const MessageTemplate& messageTemplate,
                                        const std::vector<std::string>& columns) {
  for (const std::string& field : messageTemplate.Fields())
    if (std::ranges::find(columns, field) == columns.end()) return field;
  return std::nullopt;
}

ImportResult ImportReceivers(Journal& journal, const std::string& path,
                             const ImportOptions& options,
                             const std::function<void(const BadRow&)>& onBad) {
  const std::unique_ptr<RecordSource> source = OpenRecords(path, SourceChoiceOf(options));
  RecordSource& reader = *source;
  // Rows of a file that another program is writing may be half written: a
  // change in it while it is read stops the import before anything is sent.
  // At the end the path must still name the file read: not replaced or removed.
  auto checkUnchanged = [&](bool atEnd) {
    if (reader.Unchanged(atEnd)) return;
    throw Exception(path + " changed while it was read (is another program writing it?); "
                    "nothing was sent: start again once the file is complete");
  };
  SourceRecord record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
  const Columns columns = ReadHeader(record, path, options.receiverColumn);
  if (options.messageTemplate)
    if (auto missing = MissingField(*options.messageTemplate, columns.names))
      throw Exception("the text uses {" + *missing + "}, but " + path +
                      " has no column of that name");
  RowReader rows(journal, columns, options);
  const phone::NumberReader numbers(options.region);
  const int64_t commonParts = CountParts(journal.Settings().message).parts;

  ImportResult result;
  // Progress at a bounded rate: the clock is read once a chunk of rows.
  ImportProgress progress;
  if (options.progress) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(path, unknown);
    progress.fileBytes = unknown || reader.Separator() == 0 ? 0 : size;
  }
  auto lastProgress = std::chrono::steady_clock::now();
  auto tellProgress = [&](bool atEnd) {
    if (!options.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (!atEnd && now - lastProgress < kImportProgressInterval) return;
    lastProgress = now;
    progress.rows = result.rows;
    progress.bytesRead = progress.fileBytes ? std::min(reader.BytesRead(), progress.fileBytes) : 0;
    options.progress(progress);
  };
  sqlite::Transaction tx(journal.Database());
  const phone::NumberRule rule =
      options.allowAnyNumber ? phone::NumberRule::kPossible : phone::NumberRule::kValidMobile;
  // The file is read and the numbers of the next chunk are read while the
  // rows of this one are added: two chunks at most are held.
  std::vector<SourceRecord> chunk, next;
  ChunkNumbers numbersOf[2];
  size_t current = 0;
  auto startReading = [&](ChunkNumbers& into, const std::vector<SourceRecord>& records) {
    std::vector<std::string> receivers;
    receivers.reserve(records.size());
    for (const auto& r : records) receivers.push_back(rows.Receiver(r));
    into.Start(numbers, rule, std::move(receivers));
  };
  bool more = ReadChunk(reader, chunk);
  if (more) startReading(numbersOf[current], chunk);
  while (more) {
    if (options.stop.stop_requested()) {
      result.interrupted = true;
      return result;
    }
    checkUnchanged(false);
    tellProgress(false);
    // A fault in the file further on is told once this chunk's rows are in,
    // as when the chunks were read one after the other.
    std::exception_ptr fault;
    try {
      more = ReadChunk(reader, next);
    } catch (...) {
      fault = std::current_exception();
      more = false;
    }
    const std::vector<phone::ReadResult>& read = numbersOf[current].Get();
    if (more) startReading(numbersOf[1 - current], next);
    for (size_t i = 0; i < chunk.size(); ++i) {
      ++result.rows;
      const Row row = rows.Read(chunk[i], read[i]);
      switch (row.kind) {
        case Row::kGood: {
          journal.AddRow(chunk[i].line, row.receiver, row.number, row.message, row.sender);
          const int64_t parts = row.message ? CountParts(*row.message).parts : commonParts;
          result.parts += parts;
          ++result.byParts[parts];
          if (std::cmp_less(result.preview.size(), options.previewRows))
            result.preview.push_back(Preview(chunk[i].line, row, journal.Settings().message));
          continue;
        }
        case Row::kExcluded:
          ++result.excluded;
          journal.AddExcludedRow(chunk[i].line, row.receiver, row.number, row.reason);
          continue;
        case Row::kBad:
        case Row::kDuplicate:
          break;
      }
      ++result.bad;
      if (row.kind == Row::kDuplicate) ++result.duplicates;
      onBad({chunk[i].line, row.reason, row.kind == Row::kDuplicate, row.badKind, row.written});
      if (options.keepBadRows) journal.AddSkippedRow(chunk[i].line, row.written, row.reason);
    }
    if (fault) std::rethrow_exception(fault);
    chunk.swap(next);
    current = 1 - current;
  }
  if (options.stop.stop_requested()) {
    result.interrupted = true;
    return result;
  }
  checkUnchanged(true);
  tellProgress(true);
  if (result.bad == 0 || options.keepBadRows) {
    journal.MarkComplete();
    tx.Commit();
  }
  return result;
}

}  // namespace tolumbra::campaign
