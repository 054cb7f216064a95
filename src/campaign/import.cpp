#include "campaign/import.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "campaign/interrupt.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"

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

}  // namespace

ImportResult ImportReceivers(Journal& journal, const std::string& path,
                             const ImportOptions& options,
                             const std::function<void(const BadRow&)>& onBad) {
  const bool keepBadRows = options.keepBadRows;
  csv::Reader reader(path);
  csv::Record record;
  if (!reader.Next(record)) throw Exception(path + " has no header row");
  const Columns columns = ReadHeader(record, path);
  const bool commonMessage = !journal.Settings().message.empty();

  ImportResult result;
  sqlite::Transaction tx(journal.Database());
  while (reader.Next(record)) {
    if (InterruptGuard::Requested()) {
      result.interrupted = true;
      return result;
    }
    ++result.rows;
    std::string receiver(Trimmed(record.fields.size() > *columns.receiver
                                     ? std::string_view(record.fields[*columns.receiver])
                                     : std::string_view()));
    auto cell = [&](const std::optional<size_t>& column) -> std::optional<std::string> {
      if (!column || *column >= record.fields.size() || record.fields[*column].empty())
        return std::nullopt;
      return record.fields[*column];
    };
    const std::optional<std::string> message = cell(columns.message);
    std::optional<std::string> sender = cell(columns.sender);
    if (sender) sender = std::string(Trimmed(*sender));

    std::string reason;
    if (record.fields.size() != columns.count)
      reason = std::to_string(record.fields.size()) + " fields where the header names " +
               std::to_string(columns.count);
    else if (receiver.empty())
      reason = "the receiver is empty";
    else if (!IsReceiverNumber(receiver))
      reason = "the receiver '" + receiver + "' is not a number (digits, a leading + allowed)";
    else if (!message && !commonMessage)
      reason = "no message text (the row has none and --message gives none)";
    else if (auto first = journal.LineOfReceiver(receiver))
      reason = "the receiver " + receiver + " is on line " + std::to_string(*first) + " already";

    if (reason.empty()) {
      journal.AddRow(record.line, receiver, message, sender);
      continue;
    }
    ++result.bad;
    onBad({record.line, reason});
    if (keepBadRows) journal.AddSkippedRow(record.line, receiver, reason);
  }
  if (result.bad == 0 || keepBadRows) {
    journal.MarkComplete();
    tx.Commit();
  }
  return result;
}

}  // namespace tolumbra::campaign
