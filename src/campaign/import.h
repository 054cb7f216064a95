#pragma once

// Reads a receivers file (CSV, or a sheet of an Excel workbook, with a header
// row naming the column receiver, optionally message and sender, and any
// others a template's fields name) into a campaign journal, checking each
// row before anything can be sent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/bad_rows.h"
#include "campaign/exclusion.h"
#include "campaign/journal.h"
#include "campaign/limits.h"
#include "campaign/message_template.h"
#include "campaign/preview.h"
#include "campaign/record_source.h"

namespace tolumbra::campaign {

// How far an import has read its receivers file.
struct ImportProgress {
  int64_t rows = 0;        // rows read so far, bad ones included
  uint64_t bytesRead = 0;  // of the file; 0 with fileBytes 0: not known (a workbook)
  uint64_t fileBytes = 0;  // the file's size; 0: not known
};

struct ImportOptions {
  // Bad rows are recorded as skipped and the rest commit; without, nothing
  // is committed when any row is bad.
  bool keepBadRows = false;
  // Whose numbering plan reads a receiver without a country code (ISO 3166).
  std::string region{limits::kDefaultRegion};
  // A text longer than this many characters is a bad row.
  int64_t maxLength = limits::kDefaultMaxLength;
  // Separates a CSV file's fields; 0: found from the header line.
  char separator = 0;
  // A workbook's sheet, by name; empty: its first.
  std::string sheet;
  // The header's column that holds the receivers when none is named
  // `receiver`; empty: the one named `receiver`.
  std::string receiverColumn;
  // The common text's fields, filled from each row without a text of its own.
  std::optional<MessageTemplate> messageTemplate;
  // A field whose column is empty fills in as empty; otherwise a bad row.
  bool allowEmptyFields = false;
  // Receivers on it are rows in the state excluded, never sent.
  const ExclusionList* exclude = nullptr;
  // A receiver the phone library calls possible is sent to; otherwise it
  // must be valid and of a type that takes an SMS (mobile and the like).
  bool allowAnyNumber = false;
  // A stop asked for ends the import with nothing committed.
  std::stop_token stop;
  // The first rows to send this many are kept in the result's `preview`.
  int64_t previewRows = 0;
  // Told how far the import has read: at most about every
  // kImportProgressInterval while it reads, and once when it has read all.
  std::function<void(const ImportProgress&)> progress;
};

inline constexpr std::chrono::milliseconds kImportProgressInterval{100};

struct ImportResult {
  int64_t rows = 0;  // rows read, bad ones included
  int64_t bad = 0;
  int64_t duplicates = 0;  // of the bad rows
  int64_t excluded = 0;
  int64_t parts = 0;                    // SMS parts of the rows to send
  std::map<int64_t, int64_t> byParts;   // rows to send, by the parts each text takes
  bool interrupted = false;  // a stop was asked for: nothing was committed
  std::vector<PreviewRow> preview;  // the first rows to send, up to options.previewRows
};

// The separator of a receivers file: the one of comma, semicolon and tab
// that splits its first record into columns one of which is named
// `receiver` (or `receiverColumn`, when given); a comma when none does.
// Fails with Exception for a file that cannot be read, or when two of them
// do, naming both readings and ending with `remedy`.
char DetectSeparator(const std::string& path,
                     std::string_view remedy = "--separator says which is meant",
                     std::string_view receiverColumn = {});

// How `options` has a receivers file read.
SourceChoice SourceChoiceOf(const ImportOptions& options);

// The column names of the file's header row, blanks around them dropped.
// Fails with Exception for a header of more than 1,024 columns.
std::vector<std::string> HeaderColumns(const std::string& path, char separator);
// The same of a receivers file of either kind, read as `options` says.
std::vector<std::string> HeaderColumns(const std::string& path, const ImportOptions& options);

// The first field of `messageTemplate` that no column of `columns` names.
std::optional<std::string> MissingField(const MessageTemplate& messageTemplate,
                                        const std::vector<std::string>& columns);

// Why `text` (a message or a sender, UTF-8) cannot go out, worded to follow
// "the message": not writable in XML, or longer than `maxLength` characters.
std::optional<std::string> TextProblem(std::string_view text, int64_t maxLength);

// One transaction: streamed row by row, so the file's length does not matter.
// Every bad row is handed to `onBad`. Fails with Exception for a file that
// cannot be read, malformed CSV or workbook, an unknown sheet, a record over
// the size limit, an unknown region, a header that does not name the columns
// (nor options.receiverColumn, when given), names more than 1,024 or
// lacks one a field of the template names, or a file that changes while it
// is read (its size, modification time, device or inode). A stop asked for
// through options.stop ends it with nothing committed.
ImportResult ImportReceivers(Journal& journal, const std::string& path,
                             const ImportOptions& options,
                             const std::function<void(const BadRow&)>& onBad);

}  // namespace tolumbra::campaign
