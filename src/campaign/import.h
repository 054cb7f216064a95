#pragma once

// Reads a receivers file (CSV with a header row naming the columns receiver,
// and optionally message and sender) into a campaign journal, checking each
// row before anything can be sent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "campaign/journal.h"

namespace tolumbra::campaign {

struct BadRow {
  int64_t line = 0;
  std::string reason;
};

struct ImportOptions {
  // Bad rows are recorded as skipped and the rest commit; without, nothing
  // is committed when any row is bad.
  bool keepBadRows = false;
  // Whose numbering plan reads a receiver without a country code (ISO 3166).
  std::string region = "IR";
  // A text longer than this many characters is a bad row.
  int64_t maxLength = 4096;
};

struct ImportResult {
  int64_t rows = 0;  // rows read, bad ones included
  int64_t bad = 0;
  bool interrupted = false;  // by SIGINT or SIGTERM: nothing was committed
};

// Why `text` (a message or a sender, UTF-8) cannot go out, worded to follow
// "the message": not writable in XML, or longer than `maxLength` characters.
std::optional<std::string> TextProblem(std::string_view text, int64_t maxLength);

// One transaction: streamed row by row, so the file's length does not matter.
// Every bad row is handed to `onBad`. Fails with Exception for a file that
// cannot be read, malformed CSV, a record over the size limit, an unknown
// region or a header that does not name the columns. A signal caught by the
// InterruptGuard ends it with nothing committed.
ImportResult ImportReceivers(Journal& journal, const std::string& path,
                             const ImportOptions& options,
                             const std::function<void(const BadRow&)>& onBad);

}  // namespace tolumbra::campaign
