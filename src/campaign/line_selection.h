#pragma once

// The rows a settle names: all uncertain rows, or lines and ranges of lines.

#include <optional>
#include <string_view>
#include <vector>

#include "campaign/journal.h"

namespace tolumbra::campaign {

struct LineSelection {
  bool all = false;
  std::vector<LineRange> ranges;
};

// "all" or "3,7,10-20" (decimal line numbers from 1); nullopt for anything else.
std::optional<LineSelection> ReadLineSelection(std::string_view text);
bool Overlap(const LineSelection& a, const LineSelection& b);

}  // namespace tolumbra::campaign
