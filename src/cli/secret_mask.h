#pragma once

// Keeps the API key, the password and the HTTP password out of everything
// the tool writes. Every occurrence of a secret is replaced, as given and in
// the forms an XML writer escapes it to; in documents, the content of the
// "apikey" and "password" elements is replaced as well, whatever it holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolumbra::cli {

class SecretMask final {
 public:
  static constexpr std::string_view kMask = "********";

  // Values shorter than this are masked in secret elements only: replacing
  // every "K" or "12" would garble ordinary text and hide next to nothing.
  static constexpr size_t kMinimumLength = 4;

  // A secret as UTF-8; an empty one is ignored.
  void Add(std::string_view secret);

  std::string Apply(std::string text) const;
  // Apply, and the content of every apikey or password element masked.
  std::string ApplyToDocument(std::string document) const;

 private:
  std::vector<std::string> forms_;  // longest first
};

}  // namespace tolumbra::cli
