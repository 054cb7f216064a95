#include "campaign/line_selection.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace tolumbra::campaign {

namespace {

std::optional<int64_t> LineNumber(std::string_view text) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

}  // namespace

std::optional<LineSelection> ReadLineSelection(std::string_view text) {
  LineSelection lines;
  if (text == "all") {
    lines.all = true;
    return lines;
  }
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;
    const size_t dash = item.find('-');
    const auto first = LineNumber(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : LineNumber(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    lines.ranges.push_back({*first, *last});
  }
  if (lines.ranges.empty()) return std::nullopt;
  return lines;
}

bool Overlap(const LineSelection& a, const LineSelection& b) {
  if (a.all || b.all) return true;
  for (const LineRange& x : a.ranges)
    for (const LineRange& y : b.ranges)
      if (x.first <= y.last && y.first <= x.last) return true;
  return false;
}

}  // namespace tolumbra::campaign
