#include "campaign/pasted.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/file_path.h"
#include "platform/trim.h"

namespace tolumbra::campaign {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSpace = " \t\r\n";

// A header of more columns is refused, as the import refuses one.
constexpr size_t kMostColumns = 1024;

// The spreadsheet's name of the column at `index` (0-based): A..Z, AA...
std::string ColumnLetters(size_t index) {
  std::string name;
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

void MoveInPlace(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(PathFromUtf8(from), PathFromUtf8(to), error);
  if (error)
    throw Exception("cannot write the pasted receivers to " + to + ": " + error.message(),
                    ErrorKind::kFile, to);
}

void WriteFile(const std::string& path, std::string_view header, std::string_view text) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!header.empty()) out << header << '\n';
  out << text;
  out.close();
  if (!out) throw Exception("cannot write the pasted receivers to " + path, ErrorKind::kFile, path);
}

}  // namespace

std::string PastedReceiversPath(const std::string& journal) {
  return journal + ".receivers.tsv";
}

PastedReceivers PasteReceivers(std::string_view text, const std::string& path,
                               StartOptions& options) {
  if (Trim(text, kSpace).empty()) throw Exception("nothing was pasted: no receivers");
  const std::string& receiverColumn = options.import.receiverColumn;
  // The text is read once as the tab-separated file it is, for its first line.
  const std::string partial = path + ".partial";
  struct Remove {
    const std::string& path;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(PathFromUtf8(path), ignored);
    }
  } removePartial{partial};
  WriteFile(partial, {}, text);
  csv::Record first;
  {
    csv::Reader reader(partial, size_t{1} << 20, '\t');
    reader.Next(first);
  }
  auto names = [&](std::string_view cell, std::string_view name) {
    return !name.empty() && EqualsIgnoringAsciiCase(Trim(cell, kBlanks), name);
  };
  PastedReceivers pasted;
  pasted.path = path;
  pasted.header = std::ranges::any_of(first.fields, [&](const std::string& cell) {
    return names(cell, "receiver") || names(cell, receiverColumn);
  });
  // A single column copied with its title: a first cell without a digit
  // names the receivers' column.
  if (!pasted.header && receiverColumn.empty() && first.fields.size() == 1) {
    const std::string_view title = Trim(first.fields[0], kBlanks);
    if (!title.empty() && std::ranges::none_of(title, [](char c) { return c >= '0' && c <= '9'; })) {
      pasted.header = true;
      options.import.receiverColumn = title;
    }
  }
  if (pasted.header) {
    for (const std::string& cell : first.fields) pasted.columns.emplace_back(Trim(cell, kBlanks));
    MoveInPlace(partial, path);
  } else {
    const size_t count = first.fields.size();
    if (count > kMostColumns)
      throw Exception("the pasted text has " + std::to_string(count) +
                      " columns, more than the limit of " + std::to_string(kMostColumns));
    if (count == 1 && receiverColumn.empty()) {
      pasted.columns = {"receiver"};
    } else {
      for (size_t i = 0; i < count; ++i) pasted.columns.push_back(ColumnLetters(i));
      const std::string last = pasted.columns.back();
      if (receiverColumn.empty())
        throw Exception("the pasted text has " + std::to_string(count) +
                        " columns and no header naming 'receiver': name the receivers' column "
                        "(A to " + last + ")");
      if (std::ranges::none_of(pasted.columns,
                               [&](const std::string& c) { return names(c, receiverColumn); }))
        throw Exception("the pasted text has no header naming '" + receiverColumn +
                        "', and its columns are A to " + last);
    }
    std::string header;
    for (const std::string& name : pasted.columns) header += (header.empty() ? "" : "\t") + name;
    WriteFile(partial, header, text);
    MoveInPlace(partial, path);
  }
  options.receivers = path;
  options.import.separator = '\t';
  return pasted;
}

}  // namespace tolumbra::campaign
