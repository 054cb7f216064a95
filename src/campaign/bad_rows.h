#pragma once

// A row of a receivers file that cannot go out, and the rows of one import
// summed up by why: how many of each kind, and the first few of each, so
// that the tool and the campaign window show thousands of bad rows the same
// short way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolumbra::campaign {

// Why a row is bad, as data; its message says it in words.
enum class BadRowKind {
  kFieldCount,       // more or fewer fields than the header names
  kEmptyReceiver,
  kReceiverTooLong,  // longer than a phone number is written
  kNotANumber,       // characters other than digits and punctuation
  kNotPossible,      // the phone library cannot read it as a number
  kNotValid,
  kNotMobile,        // a number of a type that cannot take an SMS
  kEmptyField,       // a field of the text whose column is empty
  kNoText,           // neither the row nor the campaign gives a text
  kInvalidUtf8,      // of the text or the sender
  kNotXmlCharacter,  // a character XML 1.0 cannot carry, in the text or the sender
  kTooLong,          // a text or sender over the length limit
  kDuplicate,        // another spelling of an earlier row's receiver
};

inline constexpr std::array kBadRowKinds = {
    BadRowKind::kFieldCount,  BadRowKind::kEmptyReceiver, BadRowKind::kReceiverTooLong,
    BadRowKind::kNotANumber,  BadRowKind::kNotPossible,   BadRowKind::kNotValid,
    BadRowKind::kNotMobile,   BadRowKind::kEmptyField,    BadRowKind::kNoText,
    BadRowKind::kInvalidUtf8, BadRowKind::kNotXmlCharacter, BadRowKind::kTooLong,
    BadRowKind::kDuplicate,
};

// A word for machines: "not_valid", "duplicate"...
std::string_view BadRowKindName(BadRowKind kind);
// Words for people: "not a valid number", "duplicate"...
std::string_view BadRowKindLabel(BadRowKind kind);

struct BadRow {
  int64_t line = 0;
  std::string reason;
  bool duplicate = false;  // another spelling of an earlier row's receiver
  BadRowKind kind = BadRowKind::kNotANumber;
  std::string receiver;  // as the row writes it, blanks around it dropped
};

// Counts bad rows by kind and keeps the first `firstPerKind` of each.
class BadRowTally final {
 public:
  explicit BadRowTally(size_t firstPerKind = 3) : firstPerKind_(firstPerKind) {}

  void Add(const BadRow& row);

  struct Group {
    BadRowKind kind{};
    int64_t count = 0;
    int64_t firstLine = 0;      // of its first row
    std::vector<BadRow> first;  // in line order
  };
  // The kinds seen, the most rows first; a tie by the line of its first row.
  std::vector<Group> Groups() const;
  int64_t Total() const { return total_; }
  // Rows kept as the first of their kind.
  int64_t Kept() const { return kept_; }

 private:
  size_t firstPerKind_;
  std::array<Group, kBadRowKinds.size()> groups_{};
  int64_t total_ = 0;
  int64_t kept_ = 0;
};

}  // namespace tolumbra::campaign
