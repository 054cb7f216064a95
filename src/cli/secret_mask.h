#pragma once

// Keeps the API key, the password, the HTTP password and the credentials
// written into addresses out of the documents of --dump and error messages,
// which may quote a request or an address. Values printed from an answer are
// the service's data and are not masked. In a text, every occurrence of a
// secret is replaced, as given and in every form an XML writer may escape it
// to, also where CDATA section markers split it. A well-formed document is read by libxml2 and its decoded texts are
// masked, so every way of writing a secret in XML is caught; in a document
// that is not well formed a textual scan finds the forms a writer makes.
// In documents, the content of the "apikey" and "password" elements and the
// value of attributes so named are replaced as well, whatever they hold.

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
  // The document with every text that holds a secret masked, and the
  // content of every apikey or password element and attribute; written out
  // again by libxml2 when well formed, else scanned as text.
  std::string ApplyToDocument(std::string document) const;

 private:
  std::string ApplyToUnreadable(std::string document) const;
  void AddForm(std::string form);

  std::vector<std::string> forms_;  // longest first
};

}  // namespace tolumbra::cli
