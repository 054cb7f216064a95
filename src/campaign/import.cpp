#include "campaign/import.h"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <optional>
#include <string_view>

#include "campaign/parts.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/phone_number.h"
#include "platform/trim.h"
#include "platform/xml_text.h"

namespace tolumbra::campaign {

namespace {

// Cells lose only blanks: any other control character makes them bad ones.
constexpr std::string_view kBlanks = " \t";

// Digits, with one leading "+" allowed.
bool IsReceiverNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

struct Columns {
  size_t count = 0;
  std::optional<size_t> receiver, message, sender;
  std::vector<std::string> names;  // every column's, in order
};

Columns ReadHeader(const csv::Record& header, const std::string& path) {
  Columns columns;
  columns.count = header.fields.size();
  const std::string where = path + ": line " + std::to_string(header.line) + ": ";
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string_view name = Trim(header.fields[i], kBlanks);
    std::optional<size_t>* slot = EqualsIgnoringAsciiCase(name, "receiver")  ? &columns.receiver
                                  : EqualsIgnoringAsciiCase(name, "message") ? &columns.message
                                  : EqualsIgnoringAsciiCase(name, "sender")  ? &columns.sender
                                                                             : nullptr;
    if (std::ranges::find(columns.names, name) != columns.names.end() || (slot && *slot))
      throw Exception(where + "column '" + std::string(name) + "' named twice");
    // Other columns are there for the text's fields.
    if (slot) *slot = i;
    columns.names.emplace_back(name);
  }
  if (!columns.receiver)
    throw Exception(where + "the header row names no 'receiver' column");
  return columns;
}

// One row of the file, read and checked.
struct Row {
  enum Kind { kGood, kBad, kDuplicate, kExcluded } kind = kGood;
  std::string receiver, number;  // as written; E.164
  std::optional<std::string> message, sender;
  std::string reason;  // why it is a bad or an excluded row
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
  std::string Receiver(const csv::Record& record) const {
    return std::string(Trim(Cell(record, columns_.receiver).value_or(""), kBlanks));
  }

  // `number` is what the library read from the row's receiver.
  Row Read(const csv::Record& record, const phone::ReadResult& number) {
    Row row;
    row.receiver = Receiver(record);
    row.message = Cell(record, columns_.message);
    row.sender = Cell(record, columns_.sender);
    if (row.sender) row.sender = std::string(Trim(*row.sender, kBlanks));
    if (record.fields.size() != columns_.count)
      row.reason = std::to_string(record.fields.size()) + " fields where the header names " +
                   std::to_string(columns_.count);
    else
      Check(row, record, number);
    if (!row.reason.empty() && row.kind == Row::kGood) row.kind = Row::kBad;
    return row;
  }

 private:
  static std::optional<std::string> Cell(const csv::Record& record,
                                         const std::optional<size_t>& column) {
    if (!column || *column >= record.fields.size() || record.fields[*column].empty())
      return std::nullopt;
    return record.fields[*column];
  }

  void Check(Row& row, const csv::Record& record, const phone::ReadResult& read) {
    if (row.receiver.empty()) {
      row.reason = "the receiver is empty";
      return;
    }
    // What is sent is the spelling of the file: it must be a plain number.
    if (!IsReceiverNumber(row.receiver)) {
      row.reason =
          "the receiver '" + row.receiver + "' is not a number (digits, a leading + allowed)";
      return;
    }
    if (!read.ok) {
      row.reason = "the receiver " + row.receiver + " is not a possible number: " + read.reason;
      return;
    }
    row.number = read.normalized;
    if (options_.exclude)
      if (const std::string* list = options_.exclude->Find(row.number)) {
        row.kind = Row::kExcluded;
        row.reason = "on the opt-out list " + *list;
        return;
      }
    if (!row.message && fill_ && !Fill(row, record)) return;
    if (!row.message && !commonMessage_) {
      row.reason = "no message text (the row has none and --message gives none)";
      return;
    }
    if (row.message)
      if (auto problem = TextProblem(*row.message, options_.maxLength)) {
        row.reason = "the message " + *problem;
        return;
      }
    if (row.sender)
      if (auto problem = TextProblem(*row.sender, options_.maxLength)) {
        row.reason = "the sender " + *problem;
        return;
      }
    if (auto first = journal_.FirstWithNumber(row.number)) {
      row.kind = Row::kDuplicate;
      row.reason = "the receiver " + row.receiver + " is " + first->second + " on line " +
                   std::to_string(first->first);
    }
  }

  // The common text with the row's fields; false, with the reason, for a
  // field that is empty.
  bool Fill(Row& row, const csv::Record& record) {
    std::string empty;
    row.message = options_.messageTemplate->Fill(
        [&](const std::string& field) -> std::string_view {
          return record.fields[fieldColumns_.at(field)];
        },
        options_.allowEmptyFields, empty);
    if (row.message) return true;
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

// The rows read at a time: the numbers of a chunk are read on several
// threads, the rows then checked and added in line order on this one. Its
// bytes are bounded too, since a record may be up to 1 MiB.
constexpr size_t kChunkRows = 4096;
constexpr size_t kChunkBytes = size_t{8} << 20;

// libphonenumber's parse is most of an import's time; its reader is safe to
// share between threads.
void ReadNumbers(const phone::NumberReader& reader, const std::vector<std::string>& receivers,
                 std::vector<phone::ReadResult>& out) {
  out.assign(receivers.size(), {});
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  const size_t share = (receivers.size() + threads - 1) / threads;
  auto read = [&](size_t from) {
    for (size_t i = from; i < std::min(receivers.size(), from + share); ++i)
      if (IsReceiverNumber(receivers[i])) out[i] = reader.Read(receivers[i]);
  };
  std::vector<std::jthread> helpers;
  for (size_t from = share; from < receivers.size(); from += share) helpers.emplace_back(read, from);
  read(0);
}

// Up to a chunk of records; false when the file has none left.
bool ReadChunk(csv::Reader& reader, std::vector<csv::Record>& chunk) {
  chunk.clear();
  size_t bytes = 0;
  csv::Record record;
  while (chunk.size() < kChunkRows && bytes < kChunkBytes && reader.Next(record)) {
    for (const auto& field : record.fields) bytes += field.size();
    chunk.push_back(std::move(record));
  }
  return !chunk.empty();
}

}  // namespace

std::optional<std::string> TextProblem(std::string_view text, int64_t maxLength) {
  if (auto problem = xml::XmlTextProblem(text)) return "cannot be sent: " + *problem;
  // Characters, not bytes: every byte that does not continue a sequence.
  const auto characters =
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  if (characters > maxLength)
    return "is " + std::to_string(characters) + " characters long, more than the limit of " +
           std::to_string(maxLength);
  return std::nullopt;
}

char DetectSeparator(const std::string& path) {
  char best = ',';
  size_t bestColumns = 0;
  for (const char separator : {',', ';', '\t'}) {
    csv::Reader reader(path, size_t{1} << 20, separator);
    csv::Record header;
    try {
      if (!reader.Next(header)) return ',';
    } catch (const Exception&) {
      continue;  // not CSV with this separator; the import says why with the chosen one
    }
    const bool named = std::ranges::any_of(header.fields, [](const std::string& f) {
      return EqualsIgnoringAsciiCase(Trim(f, kBlanks), "receiver");
    });
    if (named && header.fields.size() > bestColumns) {
      best = separator;
      bestColumns = header.fields.size();
    }
  }
  return best;
}

std::vector<std::string> HeaderColumns(const std::string& path, char separator) {
  csv::Reader reader(path, size_t{1} << 20, separator);
  csv::Record record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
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
  const char separator = options.separator ? options.separator : DetectSeparator(path);
  csv::Reader reader(path, size_t{1} << 20, separator);
  csv::Record record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
  const Columns columns = ReadHeader(record, path);
  if (options.messageTemplate)
    if (auto missing = MissingField(*options.messageTemplate, columns.names))
      throw Exception("the text uses {" + *missing + "}, but " + path +
                      " has no column of that name");
  RowReader rows(journal, columns, options);
  const phone::NumberReader numbers(options.region);
  const int64_t commonParts = CountParts(journal.Settings().message).parts;

  ImportResult result;
  sqlite::Transaction tx(journal.Database());
  std::vector<csv::Record> chunk;
  std::vector<std::string> receivers;
  std::vector<phone::ReadResult> read;
  while (ReadChunk(reader, chunk)) {
    if (options.stop.stop_requested()) {
      result.interrupted = true;
      return result;
    }
    receivers.clear();
    for (const auto& r : chunk) receivers.push_back(rows.Receiver(r));
    ReadNumbers(numbers, receivers, read);
    for (size_t i = 0; i < chunk.size(); ++i) {
      ++result.rows;
      const Row row = rows.Read(chunk[i], read[i]);
      switch (row.kind) {
        case Row::kGood: {
          journal.AddRow(chunk[i].line, row.receiver, row.number, row.message, row.sender);
          const int64_t parts = row.message ? CountParts(*row.message).parts : commonParts;
          result.parts += parts;
          ++result.byParts[parts];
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
      onBad({chunk[i].line, row.reason, row.kind == Row::kDuplicate});
      if (options.keepBadRows) journal.AddSkippedRow(chunk[i].line, row.receiver, row.reason);
    }
  }
  if (options.stop.stop_requested()) {
    result.interrupted = true;
    return result;
  }
  if (result.bad == 0 || options.keepBadRows) {
    journal.MarkComplete();
    tx.Commit();
  }
  return result;
}

}  // namespace tolumbra::campaign
