#include "campaign/receivers_preview.h"

#include "campaign/import.h"
#include "platform/exception.h"

namespace tolumbra::campaign {

namespace {

constexpr size_t kMostColumns = 1024;  // as the import's header

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

ReceiversPreview PreviewReceivers(const std::string& path, char separator, int64_t maxRows) {
  SourceChoice choice;
  choice.separator = separator;
  return PreviewReceivers(path, choice, maxRows);
}

ReceiversPreview PreviewReceivers(const std::string& path, const SourceChoice& choice,
                                  int64_t maxRows, std::string_view remedy) {
  const std::unique_ptr<RecordSource> source = OpenRecords(path, choice, remedy);
  ReceiversPreview preview;
  preview.separator = source->Separator();
  SourceRecord record;
  if (!source->Next(record)) throw Exception(path + " has no header row");
  if (record.fields.size() > kMostColumns)
    throw Exception(path + ": line " + std::to_string(record.line) + ": the header row has " +
                    std::to_string(record.fields.size()) + " columns, more than the limit of " +
                    std::to_string(kMostColumns));
  for (const std::string& name : record.fields) preview.columns.emplace_back(TrimBlanks(name));
  while (source->Next(record)) {
    if (static_cast<int64_t>(preview.rows.size()) >= maxRows) {
      preview.more = true;
      break;
    }
    preview.rows.push_back(std::move(record.fields));
    preview.lines.push_back(record.line);
    record = {};
  }
  return preview;
}

}  // namespace tolumbra::campaign
