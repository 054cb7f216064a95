#pragma once

// Telephone numbers read with Google's libphonenumber: one spelling of a
// number (national, international, with the international call prefix, or
// without the trunk prefix) gives the one E.164 form the library formats,
// so two spellings of one number compare equal. Safe to use from several
// threads at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolumbra::phone {

// What a number must be to be read.
enum class NumberRule {
  // Valid (the library knows its range in the numbering plan) and of a type
  // that takes text messages: mobile, fixed-line-or-mobile (where the plan
  // cannot tell them apart) or personal number.
  kValidMobile,
  // Possible: its length fits the country.
  kPossible,
};

// A number longer than this many characters is refused before the library
// sees it: its patterns take time in proportion to the text's length, and
// no spelling of a number, prefixes and punctuation included, is longer.
inline constexpr size_t kMostNumberCharacters = 40;

struct ReadResult {
  enum class Fault {
    kNone,
    kNotPossible,  // unparsable or of no possible length; `reason` says which
    kNotValid,     // possible, but in no range of the numbering plan
    kNotMobile,    // valid, of the type `reason` names (e.g. "fixed-line")
  };
  bool ok = false;
  Fault fault = Fault::kNone;
  std::string normalized;  // E.164, e.g. +989120000001; empty when !ok
  std::string reason;      // the library's verdict in words when !ok, e.g. "too short"
};

class NumberReader final {
 public:
  // `regionCode` (ISO 3166-1 alpha-2, any letter case) is the region of
  // numbers written without a country code. Fails with Exception for a
  // region the library has no data for.
  explicit NumberReader(std::string regionCode = "IR");

  // A number the library can parse, calls possible (its length fits the
  // country) and, by `rule`, valid and of a mobile type; otherwise the
  // parse error, the reason it is not possible, or that it is not valid or
  // its type. Spaces, dashes, dots and parentheses are read as the library
  // reads them. A text over kMostNumberCharacters characters is not
  // possible ("longer than 40 characters") without being parsed.
  ReadResult Read(std::string_view text, NumberRule rule = NumberRule::kValidMobile) const;


 private:
  std::string region_;
};

// Whether the library has data for this region (any letter case).
bool IsKnownRegion(std::string_view regionCode);

}  // namespace tolumbra::phone
