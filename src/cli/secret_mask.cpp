#include "cli/secret_mask.h"

#include <algorithm>
#include <array>

namespace tolumbra::cli {

namespace {

constexpr std::array<std::string_view, 2> kSecretElements = {"apikey", "password"};

std::string Escaped(std::string_view text, bool quotes, bool carriageReturn) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += quotes ? "&quot;" : "\""; break;
      case '\'': out += quotes ? "&apos;" : "'"; break;
      case '\r': out += carriageReturn ? "&#13;" : "\r"; break;
      default: out += c;
    }
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsSecretElement(std::string_view qualifiedName) {
  auto colon = qualifiedName.rfind(':');
  std::string_view local =
      colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
  return std::ranges::find(kSecretElements, local) != kSecretElements.end();
}

}  // namespace

void SecretMask::Add(std::string_view secret) {
  if (secret.size() < kMinimumLength) return;
  for (std::string form : {std::string(secret), Escaped(secret, false, false),
                           Escaped(secret, false, true), Escaped(secret, true, false),
                           Escaped(secret, true, true)})
    if (std::ranges::find(forms_, form) == forms_.end()) forms_.push_back(std::move(form));
  // Longest first, so a secret that contains another is masked whole.
  std::ranges::stable_sort(forms_, [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string SecretMask::Apply(std::string text) const {
  for (const auto& form : forms_) ReplaceAll(text, form, kMask);
  return text;
}

std::string SecretMask::ApplyToDocument(std::string document) const {
  // A plain scan rather than a parse: a dump must be masked even when the
  // document is not well-formed.
  size_t at = 0;
  while ((at = document.find('<', at)) != std::string::npos) {
    size_t nameEnd = at + 1;
    while (nameEnd < document.size() && IsNameChar(document[nameEnd])) ++nameEnd;
    const std::string name = document.substr(at + 1, nameEnd - at - 1);
    const size_t tagEnd = document.find('>', nameEnd);
    if (tagEnd == std::string::npos) break;
    at = tagEnd + 1;
    if (name.empty() || !IsSecretElement(name) || document[tagEnd - 1] == '/') continue;
    const size_t close = document.find("</" + name, at);
    if (close == std::string::npos) continue;
    if (close > at) {
      document.replace(at, close - at, kMask);
      at += kMask.size();
    }
  }
  return Apply(std::move(document));
}

}  // namespace tolumbra::cli
