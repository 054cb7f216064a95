#pragma once

// A streaming (SAX) pass over untrusted XML bytes, for readers that keep only
// a few elements and must not pay for a whole document tree. It checks the
// whole input exactly as xml::Document::Parse does (same parser options: no
// network, no entity substitution, no external DTD) and fails with the same
// EDOMParseError message. Element and attribute names are those the tree
// would hold.

#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::xml {

// A namespace declaration and an attribute as a plain document writes them
// (xml_plain_scan.h): views into the document.
struct PlainNamespace {
  std::string_view prefix, uri;  // prefix "" for the default namespace
};
struct PlainAttribute {
  std::string_view qname, prefix, local, value;  // the value as written (no references in it)
  // Namespace declarations are attributes to the check, not to the tree.
  bool IsDeclaration() const noexcept { return prefix == "xmlns" || (prefix.empty() && local == "xmlns"); }
};

// One start tag as the parser reports it. Views are valid only during the
// StartElement call.
class StreamElement final {
 public:
  int Depth() const noexcept { return depth_; }  // 0 for the document element
  std::string_view LocalName() const noexcept { return localName_; }
  std::string_view Prefix() const noexcept { return prefix_; }  // "" when unprefixed
  std::string_view NamespaceUri() const noexcept { return namespaceUri_; }  // "" when none
  // True when `name` equals the qualified name (prefix:local) or the local name.
  bool NameIs(std::string_view name) const noexcept;

  // The value of the attribute with this unprefixed name, references decoded.
  std::optional<std::string> Attribute(std::string_view name) const;

  // Namespace declarations made on this element, in order; the default
  // namespace has an empty prefix.
  int NamespaceCount() const noexcept { return namespaceCount_; }
  std::string_view NamespacePrefix(int index) const noexcept;
  std::string_view NamespaceUriAt(int index) const noexcept;

 private:
  friend class StreamParser;
  friend class PlainScanner;  // xml_plain_scan.cpp
  int depth_ = 0;
  std::string_view localName_, prefix_, namespaceUri_;
  const unsigned char** namespaces_ = nullptr;  // (prefix, uri) pairs
  int namespaceCount_ = 0;
  const unsigned char** attributes_ = nullptr;  // 5 pointers per attribute
  int attributeCount_ = 0;
  void* context_ = nullptr;  // the parser context, for entity lookups
  // From the quick check of plain documents instead of the two arrays above
  // (the counts hold for either): the declarations made here, and all
  // attributes as written, declarations included.
  const PlainNamespace* plainNamespaces_ = nullptr;
  const PlainAttribute* plainAttributes_ = nullptr;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // Return false to be told nothing about the element's descendants; they are
  // still checked for well-formedness.
  virtual bool StartElement(const StreamElement& element) = 0;
  // Called for every element whose StartElement was called.
  virtual void EndElement(int depth) { (void)depth; }
};

// Reports every element of `bytes` in document order (elements inside entity
// declarations are not part of the document and are not reported). The
// character encoding comes from the byte-order mark or the XML declaration.
// Fails with EDOMParseError for bytes that are not well formed.
void ParseStream(std::string_view bytes, StreamHandler& handler);

}  // namespace tolumbra::xml
