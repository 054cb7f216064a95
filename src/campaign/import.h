#pragma once

// Reads a receivers file (CSV with a header row naming the columns receiver,
// and optionally message and sender) into a campaign journal, checking each
// row before anything can be sent.

#include <cstdint>
#include <functional>
#include <string>

#include "campaign/journal.h"

namespace tolumbra::campaign {

struct BadRow {
  int64_t line = 0;
  std::string reason;
};

struct ImportResult {
  int64_t rows = 0;  // rows read, bad ones included
  int64_t bad = 0;
};

// One transaction: streamed row by row, so the file's length does not matter.
// Every bad row is handed to `onBad`. With `keepBadRows` they are recorded as
// skipped and the rest commit; without, nothing is committed when any row is
// bad. Fails with Exception for a file that cannot be read, malformed CSV or
// a header that does not name the columns.
ImportResult ImportReceivers(Journal& journal, const std::string& path, bool keepBadRows,
                             const std::function<void(const BadRow&)>& onBad);

}  // namespace tolumbra::campaign
