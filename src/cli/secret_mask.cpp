#include "cli/secret_mask.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "platform/exception.h"
#include "platform/http_url.h"
#include "platform/xml_rewrite.h"

namespace tolumbra::cli {

namespace {

constexpr std::array<std::string_view, 2> kSecretElements = {"apikey", "password"};

// Every text an XML writer may turn `secret` into: "&" and "<" always
// escaped, while ">", the two quotes and a carriage return may each stand
// bare, as entity or as character reference. A writer treats all
// occurrences of one character alike but may treat the characters
// differently (quotes are escaped in attributes only, by some writers only
// the double quote), so the forms are the choices per character: 54 at most.
std::vector<std::string> XmlForms(std::string_view secret) {
  struct Choice {
    char c;
    std::vector<std::string_view> ways;
  };
  const Choice choices[] = {{'>', {">", "&gt;"}},
                            {'"', {"\"", "&quot;", "&#34;"}},
                            {'\'', {"'", "&apos;", "&#39;"}},
                            {'\r', {"\r", "&#13;", "&#xD;"}}};
  std::string base;  // "&" and "<" escaped, the rest still to choose
  for (char c : secret) {
    if (c == '&') base += "&amp;";
    else if (c == '<') base += "&lt;";
    else base += c;
  }
  std::vector<std::string> forms = {base};
  for (const auto& choice : choices) {
    if (secret.find(choice.c) == std::string_view::npos) continue;
    std::vector<std::string> next;
    for (const auto& form : forms) {
      for (auto way : choice.ways) {
        std::string written;
        for (char c : form) {
          if (c == choice.c) written += way;
          else written += c;
        }
        next.push_back(std::move(written));
      }
    }
    forms = std::move(next);
  }
  forms.emplace_back(secret);  // the value as given, for texts other than XML
  return forms;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A secret that a text quoted as markup (libxml2's own writing of an element,
// in an error message, or a document that is not well formed) holds split
// by CDATA section markers: "ab<![CDATA[cd]]>". The markers are taken out,
// the forms searched in what is left, and each match masked in the text
// together with the markers inside it.
std::string MaskAcrossCDataMarkers(std::string text, const std::vector<std::string>& forms,
                                   std::string_view mask) {
  constexpr std::string_view kMarkers[] = {"<![CDATA[", "]]>"};
  if (text.find(kMarkers[0]) == std::string::npos && text.find(kMarkers[1]) == std::string::npos)
    return text;
  // The text without markers, and where each removal happened: (offset in
  // the joined text, bytes removed up to and including it).
  std::string joined;
  std::vector<std::pair<size_t, size_t>> cuts;
  size_t removed = 0;
  for (size_t at = 0; at < text.size();) {
    const auto marker = std::ranges::find_if(
        kMarkers, [&](std::string_view m) { return std::string_view(text).substr(at, m.size()) == m; });
    if (marker != std::end(kMarkers)) {
      removed += marker->size();
      at += marker->size();
      cuts.emplace_back(joined.size(), removed);
      continue;
    }
    joined += text[at++];
  }
  // Offset in the text of the joined text's character at `offset` (after
  // any markers that stand right before it).
  auto original = [&](size_t offset) {
    const auto cut = std::ranges::upper_bound(cuts, offset, {}, [](const auto& c) { return c.first; });
    return offset + (cut == cuts.begin() ? 0 : std::prev(cut)->second);
  };
  std::vector<std::pair<size_t, size_t>> spans;  // in the text, [begin, end)
  for (const auto& form : forms) {
    for (size_t at = joined.find(form); at != std::string::npos; at = joined.find(form, at + form.size()))
      spans.emplace_back(original(at), original(at + form.size() - 1) + 1);
  }
  if (spans.empty()) return text;
  std::ranges::sort(spans);
  std::string masked;
  size_t copied = 0;
  for (const auto& [begin, end] : spans) {
    if (end <= copied) continue;
    masked.append(text, copied, begin > copied ? begin - copied : 0);
    if (begin >= copied) masked += mask;
    copied = end;
  }
  masked.append(text, copied);
  return masked;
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
  for (std::string& form : XmlForms(secret)) AddForm(std::move(form));
  // As a reader of XML sees a secret written bare: line ends normalized to
  // "\n" in text, and each of tab, line feed and carriage return as a space
  // in an attribute's value.
  std::string inText, inAttribute;
  for (size_t i = 0; i < secret.size(); ++i) {
    const char c = secret[i];
    if (c == '\r' && i + 1 < secret.size() && secret[i + 1] == '\n') continue;
    inText += c == '\r' ? '\n' : c;
  }
  for (char c : secret) inAttribute += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
  AddForm(std::move(inText));
  AddForm(std::move(inAttribute));
}

void SecretMask::AddAddress(std::string_view address) {
  const auto credentials = http::ParseUrlCredentials(address);
  if (!credentials) return;
  // The user information as the address writes it, and the password alone,
  // since a message may quote the address in pieces.
  std::string userInfo = credentials->user;
  if (!credentials->password.empty()) userInfo += ":" + credentials->password;
  AddForm(userInfo);
  Add(credentials->password);
}

void SecretMask::AddForm(std::string form) {
  if (form.empty() || std::ranges::find(forms_, form) != forms_.end()) return;
  forms_.push_back(std::move(form));
  // Longest first, so a secret that contains another is masked whole.
  std::ranges::stable_sort(forms_, [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string SecretMask::Apply(std::string text) const {
  for (const auto& form : forms_) ReplaceAll(text, form, kMask);
  return MaskAcrossCDataMarkers(std::move(text), forms_, kMask);
}

std::string SecretMask::ApplyToDocument(std::string document) const {
  // A well-formed document is read by libxml2, so a secret is found however
  // it is written: entities, character references, CDATA sections or a mix.
  try {
    const xml::TextRewriter mask = [this](const xml::TextRun& run) -> std::optional<std::string> {
      const bool secretElement =
          run.attribute.empty() && std::ranges::any_of(run.elements, IsSecretElement);
      if (secretElement || IsSecretElement(run.attribute))
        return run.text.empty() ? std::nullopt : std::optional<std::string>(kMask);
      std::string masked = Apply(std::string(run.text));
      if (masked == run.text) return std::nullopt;
      return masked;
    };
    std::string written = xml::RewriteTexts(document, mask);
    // libxml2 ends what it writes with a line break of its own.
    if (written.ends_with('\n') && !document.ends_with('\n')) written.pop_back();
    // Apply once more for names, the one thing a rewrite of texts leaves.
    return Apply(std::move(written));
  } catch (const EDOMParseError&) {
  }
  return ApplyToUnreadable(std::move(document));
}

std::string SecretMask::ApplyToUnreadable(std::string document) const {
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
