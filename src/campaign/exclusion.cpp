#include "campaign/exclusion.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "campaign/record_source.h"
#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/trim.h"

namespace tolumbra::campaign {

namespace {

// The blanks a receivers file may put around a number.
constexpr std::string_view kBlanks = " \t";

// "+989120000001" as 989120000001; nullopt for what is no E.164 form. The
// form never starts with a 0 (no country code does), and 19 digits fit.
std::optional<uint64_t> E164Key(std::string_view number) {
  if (!number.starts_with('+') || number.size() < 2 || number.size() > 20) return std::nullopt;
  uint64_t key = 0;
  for (const char c : number.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    key = key * 10 + static_cast<uint64_t>(c - '0');
  }
  return key;
}

}  // namespace

void ExclusionList::Add(const std::string& path, const phone::NumberReader& reader) {
  const std::unique_ptr<RecordSource> source =
      OpenRecords(path, {}, "write the list with one separator");
  const auto file = static_cast<uint32_t>(files_.size());
  files_.push_back(path);
  SourceRecord record;
  std::optional<size_t> column;
  bool first = true;
  while (source->Next(record)) {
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
    const phone::ReadResult number = reader.Read(text, phone::NumberRule::kPossible);
    if (!number.ok) {
      // A line of any length may stand where a number should: only a short one is shown.
      const std::string shown = text.size() <= phone::kMostNumberCharacters
                                    ? "'" + std::string(text) + "'"
                                    : "the line";
      throw Exception(where + shown + " is not a possible number: " + number.reason);
    }
    const std::optional<uint64_t> key = E164Key(number.normalized);
    if (!key) throw Exception(where + "'" + number.normalized + "' is not an E.164 number");
    numbers_.try_emplace(*key, file);
  }
}

const std::string* ExclusionList::Find(std::string_view number) const {
  const std::optional<uint64_t> key = E164Key(number);
  if (!key) return nullptr;
  auto it = numbers_.find(*key);
  return it == numbers_.end() ? nullptr : &files_[it->second];
}

}  // namespace tolumbra::campaign
