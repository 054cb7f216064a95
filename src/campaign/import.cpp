#include "campaign/import.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>
#include <optional>
#include <string_view>

#include "campaign/interrupt.h"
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
};

Columns ReadHeader(const csv::Record& header, const std::string& path) {
  Columns columns;
  columns.count = header.fields.size();
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string_view name = Trim(header.fields[i], kBlanks);
    std::optional<size_t>* slot = EqualsIgnoringAsciiCase(name, "receiver")  ? &columns.receiver
                                  : EqualsIgnoringAsciiCase(name, "message") ? &columns.message
                                  : EqualsIgnoringAsciiCase(name, "sender")  ? &columns.sender
                                                                             : nullptr;
    const std::string where = path + ": line " + std::to_string(header.line) + ": ";
    if (!slot)
      throw Exception(where + "unknown column '" + std::string(name) +
                      "' (the columns are receiver, message and sender)");
    if (*slot) throw Exception(where + "column '" + std::string(name) + "' named twice");
    *slot = i;
  }
  if (!columns.receiver)
    throw Exception(path + ": line " + std::to_string(header.line) +
                    ": the header row names no 'receiver' column");
  return columns;
}

// One row of the file, read and checked.
struct Row {
  std::string receiver, number;  // as written; E.164
  std::optional<std::string> message, sender;
  std::string reason;  // why it is a bad row; empty for a good one
};

class RowReader final {
 public:
  RowReader(Journal& journal, const Columns& columns, const ImportOptions& options)
      : journal_(journal),
        columns_(columns),
        options_(options),
        commonMessage_(!journal.Settings().message.empty()) {}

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
      row.reason = Check(row, number);
    return row;
  }

 private:
  static std::optional<std::string> Cell(const csv::Record& record,
                                         const std::optional<size_t>& column) {
    if (!column || *column >= record.fields.size() || record.fields[*column].empty())
      return std::nullopt;
    return record.fields[*column];
  }

  std::string Check(Row& row, const phone::ReadResult& read) {
    if (row.receiver.empty()) return "the receiver is empty";
    // What is sent is the spelling of the file: it must be a plain number.
    if (!IsReceiverNumber(row.receiver))
      return "the receiver '" + row.receiver + "' is not a number (digits, a leading + allowed)";
    if (!read.ok)
      return "the receiver " + row.receiver + " is not a possible number: " + read.reason;
    row.number = read.normalized;
    if (!row.message && !commonMessage_)
      return "no message text (the row has none and --message gives none)";
    if (row.message)
      if (auto problem = TextProblem(*row.message, options_.maxLength))
        return "the message " + *problem;
    if (row.sender)
      if (auto problem = TextProblem(*row.sender, options_.maxLength))
        return "the sender " + *problem;
    if (auto first = journal_.FirstWithNumber(row.number))
      return "the receiver " + row.receiver + " is " + first->second + " on line " +
             std::to_string(first->first);
    return {};
  }

  Journal& journal_;
  const Columns& columns_;
  const ImportOptions& options_;
  bool commonMessage_;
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

ImportResult ImportReceivers(Journal& journal, const std::string& path,
                             const ImportOptions& options,
                             const std::function<void(const BadRow&)>& onBad) {
  csv::Reader reader(path);
  csv::Record record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
  const Columns columns = ReadHeader(record, path);
  RowReader rows(journal, columns, options);
  const phone::NumberReader numbers(options.region);

  ImportResult result;
  sqlite::Transaction tx(journal.Database());
  std::vector<csv::Record> chunk;
  std::vector<std::string> receivers;
  std::vector<phone::ReadResult> read;
  while (ReadChunk(reader, chunk)) {
    if (InterruptGuard::Requested()) {
      result.interrupted = true;
      return result;
    }
    receivers.clear();
    for (const auto& r : chunk) receivers.push_back(rows.Receiver(r));
    ReadNumbers(numbers, receivers, read);
    for (size_t i = 0; i < chunk.size(); ++i) {
      ++result.rows;
      const Row row = rows.Read(chunk[i], read[i]);
      if (row.reason.empty()) {
        journal.AddRow(chunk[i].line, row.receiver, row.number, row.message, row.sender);
        continue;
      }
      ++result.bad;
      onBad({chunk[i].line, row.reason});
      if (options.keepBadRows) journal.AddSkippedRow(chunk[i].line, row.receiver, row.reason);
    }
  }
  if (InterruptGuard::Requested()) {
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
