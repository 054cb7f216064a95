#pragma once

// Receivers pasted into a window's box: lines copied from a spreadsheet,
// maybe several cells a line (tab-separated), maybe a header first. They are
// written as a tab-separated receivers file that the import reads as any
// other, so the journal's rows and messages name lines of a real file.

#include <cstdint>
#include <string>
#include <string_view>

#include "campaign/campaign.h"

namespace tolumbra::campaign {

// Where pasted receivers of a campaign are kept: beside its journal.
std::string PastedReceiversPath(const std::string& journal);

struct PastedReceivers {
  std::string path;     // the receivers file written
  bool header = false;  // the text's first line was its header
  std::vector<std::string> columns;  // the file's header
};

// Writes `text` as the receivers file at `path` (replacing one there) and
// has `options` read it: its receivers, and a tab as its separator.
// The text's first line is its header when a cell of it says `receiver` (or
// options.import.receiverColumn), or when the text is a single column whose
// first cell has no digit (its title, then the receivers' column: set as
// options.import.receiverColumn). Otherwise a header is written before it:
// a single column is `receiver`, several are named as a spreadsheet names
// them (A, B, ..., AA, ...), and options.import.receiverColumn says which
// holds the receivers. The file's lines are then the text's one down.
// Fails with Exception for text of nothing but blanks, malformed text, more
// than 1,024 columns without a header, several columns with no receivers'
// column named, or a file that cannot be written.
PastedReceivers PasteReceivers(std::string_view text, const std::string& path,
                               StartOptions& options);

}  // namespace tolumbra::campaign
