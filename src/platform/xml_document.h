#pragma once

// A namespace-aware XML document tree built by libxml2, parsed safely: no
// network, no document type declaration, blank text dropped. Strings are
// UTF-8 views into the document and live as long as it does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace tolumbra::xml {

class Node {
 public:
  Node() = default;
  explicit Node(_xmlNode* raw) : raw_(raw) {}
  explicit operator bool() const noexcept { return raw_ != nullptr; }
  friend bool operator==(Node a, Node b) noexcept { return a.raw_ == b.raw_; }

  bool IsElement() const noexcept;
  bool IsText() const noexcept;   // a text node
  bool IsCData() const noexcept;  // a CDATA section

  std::string_view LocalName() const noexcept;
  std::string_view Prefix() const noexcept;     // "" when unprefixed
  std::string_view NamespaceUri() const noexcept;  // "" when none

  Node Parent() const noexcept;
  Node FirstChild() const noexcept;
  Node NextSibling() const noexcept;
  Node FirstChildElement() const noexcept;
  Node NextSiblingElement() const noexcept;
  bool HasChildren() const noexcept;
  size_t ChildElementCount() const noexcept;

  // Attribute by its unprefixed name (an attribute without a namespace prefix).
  std::optional<std::string_view> Attribute(std::string_view name) const noexcept;

  // Content of a text or CDATA node.
  std::string_view Content() const noexcept;
  // The only child's text when that child is a text node; otherwise the markup
  // of all children in document order.
  std::string NodeText() const;
  // Empty without children; the text of a single text or CDATA child;
  // otherwise EXMLDocError "Element does not contain a single text node".
  std::string StrictText() const;
  // The node's own markup, start and end tags included.
  std::string Markup() const;
  // Markup of all children in document order.
  std::string ChildrenMarkup() const;

 private:
  _xmlNode* raw_ = nullptr;
};

class Document final {
 public:
  // Parses untrusted bytes. Fails with EDOMParseError, message
  // "%s%s%s: %d%s%s" from reason, CRLF, "Line", line, CRLF, 40 source chars,
  // also for namespace misuse such as an undeclared prefix and for a
  // document type declaration (xml_parse.h).
  static Document Parse(std::string_view bytes);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Node Root() const noexcept;        // the document element, or a null node

 private:
  explicit Document(_xmlDoc* doc) noexcept;
  _xmlDoc* doc_ = nullptr;
};

}  // namespace tolumbra::xml
