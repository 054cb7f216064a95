/*
 * Puts each kind of bad row into words and sums up the bad rows of an import. Add files a row
 * under its kind's place in kBadRowKinds, and Groups copies out the kinds that occurred, sorted
 * for display. Rows have to be added in file order, since the first one added gives a group its
 * firstLine.
 */
#include "campaign/bad_rows.h"

#include <algorithm>

namespace tolumbra::campaign {

namespace {

// The views point at string literals, so they stay valid after the struct is gone.
struct KindWords {
  std::string_view name, label;
};

KindWords Words(BadRowKind kind) {
  switch (kind) {
    case BadRowKind::kFieldCount: return {"wrong_field_count", "wrong field count"};
    case BadRowKind::kEmptyReceiver: return {"empty_receiver", "empty receiver"};
    case BadRowKind::kReceiverTooLong: return {"receiver_too_long", "receiver too long"};
    case BadRowKind::kNotANumber: return {"not_a_number", "not a number"};
    case BadRowKind::kNotPossible: return {"not_possible", "not a possible number"};
    case BadRowKind::kNotValid: return {"not_valid", "not a valid number"};
    case BadRowKind::kNotMobile: return {"not_mobile", "not a mobile number"};
    case BadRowKind::kEmptyField: return {"empty_field", "empty field"};
    case BadRowKind::kNoText: return {"no_text", "no text"};
    case BadRowKind::kInvalidUtf8: return {"invalid_utf8", "invalid UTF-8"};
    case BadRowKind::kNotXmlCharacter:
      return {"not_xml_character", "a character XML cannot carry"};
    case BadRowKind::kTooLong: return {"too_long", "too long"};
    case BadRowKind::kDuplicate: return {"duplicate", "duplicate"};
  }
  return {"unknown", "unknown"};
}

// A kind absent from kBadRowKinds would give the list's size, one past the end of groups_, so
// every new kind must be listed there.
size_t IndexOf(BadRowKind kind) {
  return static_cast<size_t>(std::ranges::find(kBadRowKinds, kind) - kBadRowKinds.begin());
}

}  // namespace

std::string_view BadRowKindName(BadRowKind kind) { return Words(kind).name; }
std::string_view BadRowKindLabel(BadRowKind kind) { return Words(kind).label; }

void BadRowTally::Add(const BadRow& row) {
  Group& group = groups_[IndexOf(row.kind)];
  if (group.count++ == 0) {
    group.kind = row.kind;
    group.firstLine = row.line;
  }
  ++total_;
  // With firstPerKind 3, five duplicates leave count 5 but three rows here and 3 more in kept_.
  if (group.first.size() < firstPerKind_) {
    group.first.push_back(row);
    ++kept_;
  }
}

std::vector<BadRowTally::Group> BadRowTally::Groups() const {
  std::vector<Group> seen;
  for (const Group& group : groups_)
    if (group.count > 0) seen.push_back(group);
  std::ranges::sort(seen, [](const Group& a, const Group& b) {
    return a.count != b.count ? a.count > b.count : a.firstLine < b.firstLine;
  });
  return seen;
}

}  // namespace tolumbra::campaign
