#pragma once

// A streaming pass over untrusted XML bytes through libxml2's SAX2 interface,
// for readers that keep only a few elements and must not pay for a whole
// document tree. libxml2 checks the whole input exactly as for
// xml::Document::Parse (same options, a document type declaration refused)
// and it fails with the same EDOMParseError message. Element and attribute
// names are those the tree would hold.

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml_push.h"

namespace tolumbra::xml {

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
  int depth_ = 0;
  std::string_view localName_, prefix_, namespaceUri_;
  const unsigned char** namespaces_ = nullptr;  // (prefix, uri) pairs
  int namespaceCount_ = 0;
  const unsigned char** attributes_ = nullptr;  // 5 pointers per attribute
  int attributeCount_ = 0;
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

// Reports every element of `bytes` in document order. The character encoding
// comes from the byte-order mark or the XML declaration. Fails with
// EDOMParseError for bytes that are not well formed or that carry a document
// type declaration.
// With `deadline` the parse also stops once its time has passed, failing
// with what its onDeadline throws (a description fetched under a call's time
// limit).
void ParseStream(std::string_view bytes, StreamHandler& handler, const PushOptions* deadline = nullptr);

}  // namespace tolumbra::xml
