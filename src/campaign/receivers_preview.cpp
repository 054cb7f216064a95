#include "campaign/receivers_preview.h"

#include "campaign/import.h"
#include "platform/csv_reader.h"

namespace tolumbra::campaign {

ReceiversPreview PreviewReceivers(const std::string& path, char separator, int64_t maxRows) {
  ReceiversPreview preview;
  preview.separator = separator ? separator : DetectSeparator(path, "pick the separator");
  preview.columns = HeaderColumns(path, preview.separator);
  csv::Reader reader(path, size_t{1} << 20, preview.separator);
  csv::Record record;
  reader.Next(record);  // the header, read above
  while (reader.Next(record)) {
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
