#pragma once

// Telephone numbers read with Google's libphonenumber: one spelling of a
// number (national, international, with the international call prefix, or
// without the trunk prefix) gives the one E.164 form the library formats,
// so two spellings of one number compare equal. Safe to use from several
// threads at once.

#include <string>
#include <string_view>

namespace tolumbra::phone {

struct ReadResult {
  bool ok = false;
  std::string normalized;  // E.164, e.g. +989120000001; empty when !ok
  std::string reason;      // the library's verdict in words when !ok, e.g. "too short"
};

class NumberReader final {
 public:
  // `regionCode` (ISO 3166-1 alpha-2, any letter case) is the region of
  // numbers written without a country code. Fails with Exception for a
  // region the library has no data for.
  explicit NumberReader(std::string regionCode = "IR");

  // A number the library can parse and calls possible (its length fits the
  // country); otherwise the parse error or the reason it is not possible.
  ReadResult Read(std::string_view text) const;


 private:
  std::string region_;
};

// Whether the library has data for this region (any letter case).
bool IsKnownRegion(std::string_view regionCode);

}  // namespace tolumbra::phone
