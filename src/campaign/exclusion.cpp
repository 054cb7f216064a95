#include "campaign/exclusion.h"

#include <optional>

#include "campaign/import.h"
#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/trim.h"

namespace tolumbra::campaign {

namespace {

// The blanks a receivers file may put around a number.
constexpr std::string_view kBlanks = " \t";

}  // namespace

void ExclusionList::Add(const std::string& path, const phone::NumberReader& reader) {
  csv::Reader csv(path, size_t{1} << 20, DetectSeparator(path));
  csv::Record record;
  std::optional<size_t> column;
  bool first = true;
  while (csv.Next(record)) {
    const std::string where = path + ": line " + std::to_string(record.line) + ": ";
    if (first) {
      first = false;
      // A header names its columns; a plain list starts with a number.
      for (size_t i = 0; i < record.fields.size(); ++i)
        if (EqualsIgnoringAsciiCase(Trim(record.fields[i], kBlanks), "receiver")) column = i;
      if (column) continue;
      if (record.fields.size() > 1)
        throw Exception(where + "the header row names no 'receiver' column");
      column = 0;
    }
    if (*column >= record.fields.size()) throw Exception(where + "no receiver on this line");
    const std::string_view text = Trim(record.fields[*column], kBlanks);
    const phone::ReadResult number = reader.Read(text);
    if (!number.ok)
      throw Exception(where + "'" + std::string(text) + "' is not a possible number: " +
                      number.reason);
    numbers_.try_emplace(number.normalized, path);
  }
}

const std::string* ExclusionList::Find(std::string_view number) const {
  auto it = numbers_.find(std::string(number));
  return it == numbers_.end() ? nullptr : &it->second;
}

}  // namespace tolumbra::campaign
