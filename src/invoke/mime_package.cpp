/*
 * Picks the SOAP message out of a multipart answer. The package is cut at its delimiters, and the
 * part whose Content-ID equals the content type's start parameter is chosen, or the first part if
 * none matches. The result is a view into the caller's package, which has to outlive it.
 */
#include "invoke/mime_package.h"

#include <string>
#include <vector>

#include "platform/ascii_case.h"

namespace tolumbra {

namespace {

size_t FindIgnoreCase(std::string_view hay, std::string_view needle, size_t from = 0) {
  if (needle.empty()) return from;
  // Adding on the left avoids an unsigned subtraction that would wrap when the needle is longer
  // than the text.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && AsciiLower(hay[i + j]) == AsciiLower(needle[j])) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view Unquote(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  // The size test keeps a lone quote from being taken as both the opening and the closing one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// Value of a parameter such as start="<id>" in a content type.
std::string_view Parameter(std::string_view contentType, std::string_view name) {
  size_t at = 0;
  while ((at = FindIgnoreCase(contentType, name, at)) != std::string_view::npos) {
    // The name must stand alone: in start-info="x"; start="<a>" the first hit is followed by a
    // hyphen, not an equals sign, so the search moves on to the second.
    bool boundaryBefore = at == 0 || contentType[at - 1] == ';' || contentType[at - 1] == ' ' ||
                          contentType[at - 1] == '\t';
    size_t eq = at + name.size();
    if (boundaryBefore && eq < contentType.size() && contentType[eq] == '=') {
      std::string_view rest = contentType.substr(eq + 1);
      if (!rest.empty() && rest.front() == '"') {
        size_t close = rest.find('"', 1);
        // Without a closing quote the rest of the text is the value.
        return close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
      }
      return Unquote(rest.substr(0, rest.find(';')));
    }
    at = eq;
  }
  return {};
}

struct Part {
  std::string_view headers;
  std::string_view body;
};

std::vector<Part> SplitParts(std::string_view package, std::string_view boundary) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + std::string(boundary);
  size_t at = package.find(delimiter);
  while (at != std::string_view::npos) {
    size_t lineEnd = package.find('\n', at + delimiter.size());
    if (package.compare(at + delimiter.size(), 2, "--") == 0 || lineEnd == std::string_view::npos)
      break;  // closing delimiter
    size_t start = lineEnd + 1;
    size_t next = package.find(delimiter, start);
    std::string_view whole =
        package.substr(start, (next == std::string_view::npos ? package.size() : next) - start);
    // The line break before the next delimiter belongs to the delimiter.
    if (whole.size() >= 2 && whole.substr(whole.size() - 2) == "\r\n")
      whole.remove_suffix(2);
    else if (!whole.empty() && whole.back() == '\n')
      whole.remove_suffix(1);
    // Headers end at the first blank line. For "A:1\r\n\r\nhi" split is 3 and skip is 4, so the
    // body starts at 7. Bare line feeds are tried second, with a skip of 2.
    size_t split = whole.find("\r\n\r\n");
    size_t skip = 4;
    if (split == std::string_view::npos) {
      split = whole.find("\n\n");
      skip = 2;
    }
    if (split == std::string_view::npos)
      parts.push_back({whole, {}});
    else
      parts.push_back({whole.substr(0, split), whole.substr(split + skip)});
    at = next;
  }
  return parts;
}

}  // namespace

std::string_view SoapPartOfPackage(std::string_view package, std::string_view boundary,
                                   std::string_view contentType) {
  std::vector<Part> parts = SplitParts(package, Unquote(boundary));
  // With no complete delimiter line the whole package is taken as the message.
  if (parts.empty()) return package;
  std::string_view start = Parameter(contentType, "start");
  if (!start.empty()) {
    for (const Part& p : parts) {
      size_t at = FindIgnoreCase(p.headers, "content-id:");
      if (at == std::string_view::npos) continue;
      // 11 is the length of "content-id:".
      std::string_view value = p.headers.substr(at + 11);
      value = Unquote(value.substr(0, value.find_first_of("\r\n")));
      // Compared exactly, angle brackets and case included.
      if (value == start) return p.body;
    }
  }
  return parts.front().body;
}

}  // namespace tolumbra
