#pragma once

// Pasted receivers (a column copied from a spreadsheet) as a receivers file
// the import reads. Stands in until the campaign library takes pasted text
// itself; then this one call becomes that one.

#include <string>

namespace tolumbra::campaign_window {

// Writes `text` (UTF-8) to `path` as a receivers file with one column,
// receiver: each line's first cell (cells of a pasted row are split by
// tabs), blank lines left out. Fails with Exception when the file cannot be
// written. Returns the receivers written.
int64_t WritePastedReceiversFile(const std::string& text, const std::string& path);

}  // namespace tolumbra::campaign_window
