#pragma once

// Keeps the API key, the password, the HTTP password and the credentials
// written into addresses out of the documents of --dump and error messages,
// which may quote a request or an address. Values printed from an answer are
// the service's data and are not masked. Every
// occurrence of a secret is replaced, as given and in every form an XML
// writer may escape it to; in documents, the content of the "apikey" and
// "password" elements is replaced as well, whatever it holds.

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
  // The user name and password written into `address` ("http://u:pw@host/"),
  // if any: "u:pw" and the password are masked.
  void AddAddress(std::string_view address);

  std::string Apply(std::string text) const;
  // Apply, and the content of every apikey or password element masked.
  std::string ApplyToDocument(std::string document) const;

 private:
  void AddForm(std::string form);

  std::vector<std::string> forms_;  // longest first
};

}  // namespace tolumbra::cli
