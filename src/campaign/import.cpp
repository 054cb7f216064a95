#include "campaign/import.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "campaign/interrupt.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/phone_number.h"
#include "platform/xml_text.h"

namespace tolumbra::campaign {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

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
    const std::string_view name = Trimmed(header.fields[i]);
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
        numbers_(options.region),
        commonMessage_(!journal.Settings().message.empty()) {}

  Row Read(const csv::Record& record) {
    Row row;
    row.receiver = Trimmed(Cell(record, columns_.receiver).value_or(""));
    row.message = Cell(record, columns_.message);
    row.sender = Cell(record, columns_.sender);
    if (row.sender) row.sender = std::string(Trimmed(*row.sender));
    if (record.fields.size() != columns_.count)
      row.reason = std::to_string(record.fields.size()) + " fields where the header names " +
                   std::to_string(columns_.count);
    else
      row.reason = Check(row);
    return row;
  }

 private:
  static std::optional<std::string> Cell(const csv::Record& record,
                                         const std::optional<size_t>& column) {
    if (!column || *column >= record.fields.size() || record.fields[*column].empty())
      return std::nullopt;
    return record.fields[*column];
  }

  std::string Check(Row& row) {
    if (row.receiver.empty()) return "the receiver is empty";
    // What is sent is the spelling of the file: it must be a plain number.
    if (!IsReceiverNumber(row.receiver))
      return "the receiver '" + row.receiver + "' is not a number (digits, a leading + allowed)";
    const phone::ReadResult read = numbers_.Read(row.receiver);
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
  phone::NumberReader numbers_;
  bool commonMessage_;
};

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

  ImportResult result;
  sqlite::Transaction tx(journal.Database());
  while (reader.Next(record)) {
    if (InterruptGuard::Requested()) {
      result.interrupted = true;
      return result;
    }
    ++result.rows;
    const Row row = rows.Read(record);
    if (row.reason.empty()) {
      journal.AddRow(record.line, row.receiver, row.number, row.message, row.sender);
      continue;
    }
    ++result.bad;
    onBad({record.line, row.reason});
    if (options.keepBadRows) journal.AddSkippedRow(record.line, row.receiver, row.reason);
  }
  if (result.bad == 0 || options.keepBadRows) {
    journal.MarkComplete();
    tx.Commit();
  }
  return result;
}

}  // namespace tolumbra::campaign
