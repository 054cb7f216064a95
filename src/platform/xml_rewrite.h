#pragma once

// Rewriting the character data of an untrusted XML document before it is
// shown again: libxml2 decodes every text as a reader sees it (references
// resolved, CDATA sections and text joined), the caller replaces what it
// must, and libxml2 writes the document back out.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolumbra::xml {

// One piece of character data as a reader of the document sees it.
struct TextRun {
  // Decoded UTF-8: the adjacent text and CDATA nodes between two pieces of
  // other markup joined, an attribute's value, or the content of a comment
  // or processing instruction.
  std::string_view text;
  // Local names of the enclosing elements, outermost first (for an attribute
  // its own element last).
  std::span<const std::string_view> elements;
  std::string_view attribute;  // the attribute's local name; empty for content
};

// What a run becomes; nullopt leaves it as it is.
using TextRewriter = std::function<std::optional<std::string>(const TextRun&)>;

// Parses `bytes` as Document::Parse does, blank text kept, and returns the
// document written out by libxml2 (UTF-8; an XML declaration only where the
// bytes began with one) with every run that `rewrite` replaced holding its
// replacement as plain text. Fails with EDOMParseError as Document::Parse.
std::string RewriteTexts(std::string_view bytes, const TextRewriter& rewrite);

}  // namespace tolumbra::xml
