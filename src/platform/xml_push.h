#pragma once

// An incremental pass over untrusted XML bytes through libxml2's SAX2 push
// parser: the bytes are fed as they arrive and never held whole, and no tree
// is built. The parse is as safe as xml::Document::Parse (no network, a
// document type declaration refused, the same depth guard) and ends in the
// same EDOMParseError messages. Blank text is dropped where libxml2 would
// drop it from a tree. Besides, an element may declare at most
// kMaxNamespacesPerElement namespaces and carry at most
// kMaxAttributesPerElement attributes, and the parse stops once its deadline
// has passed.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::xml {

inline constexpr int kMaxAttributesPerElement = 256;
inline constexpr int kMaxNamespacesPerElement = 256;
// Bytes of distinct names (of elements, attributes, prefixes and namespaces)
// in one document. libxml2 checks a start tag's attributes and namespace
// declarations against each other before a handler sees the tag, at a cost
// that grows with the square of their number: this bounds that number.
inline constexpr size_t kMaxNameBytes = 64 * 1024;

// The reason an element over one of those limits is refused with.
std::string ElementLimitReason(std::string_view localName, bool namespaces);
std::string NameBytesReason();

// One start tag as the parser reports it. Views are valid only during the
// StartElement call.
class PushElement final {
 public:
  // Over the parser's own arrays: (prefix, uri) pairs and 5 pointers per
  // attribute.
  PushElement(std::string_view localName, std::string_view prefix, std::string_view namespaceUri,
              const unsigned char** namespaces, int namespaceCount, const unsigned char** attributes,
              int attributeCount) noexcept
      : localName_(localName),
        prefix_(prefix),
        namespaceUri_(namespaceUri),
        namespaces_(namespaces),
        namespaceCount_(namespaceCount),
        attributes_(attributes),
        attributeCount_(attributeCount) {}

  std::string_view LocalName() const noexcept { return localName_; }
  std::string_view Prefix() const noexcept { return prefix_; }        // "" when unprefixed
  std::string_view NamespaceUri() const noexcept { return namespaceUri_; }  // "" when none

  // Namespace declarations made on this element, in order; the default
  // namespace has an empty prefix.
  int NamespaceCount() const noexcept { return namespaceCount_; }
  std::string_view NamespacePrefix(int index) const noexcept;
  std::string_view NamespaceUriAt(int index) const noexcept;

  // Attributes in document order, values with their references decoded.
  int AttributeCount() const noexcept { return attributeCount_; }
  std::string_view AttributeName(int index) const noexcept;
  std::string_view AttributePrefix(int index) const noexcept;  // "" when unprefixed
  std::string_view AttributeUri(int index) const noexcept;
  std::string_view AttributeValue(int index) const noexcept;
  // The value of the attribute with this unprefixed name.
  std::optional<std::string_view> Attribute(std::string_view name) const noexcept;

 private:
  std::string_view localName_, prefix_, namespaceUri_;
  const unsigned char** namespaces_ = nullptr;  // (prefix, uri) pairs
  int namespaceCount_ = 0;
  const unsigned char** attributes_ = nullptr;  // 5 pointers per attribute
  int attributeCount_ = 0;
};

class PushHandler {
 public:
  virtual ~PushHandler() = default;
  virtual void StartElement(const PushElement& element) = 0;
  virtual void EndElement() = 0;
  // Character data in pieces; adjacent pieces belong to one text.
  virtual void Text(std::string_view text) = 0;
  virtual void CData(std::string_view text) = 0;  // in pieces, as text
  virtual void Comment(std::string_view text) = 0;
  // `data` has a null data() when the instruction has none.
  virtual void ProcessingInstruction(std::string_view target, std::string_view data) = 0;
};

struct PushOptions {
  // The parse stops when this has passed; onDeadline is then called and
  // should throw the caller's time-out error.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::function<void()> onDeadline;
};

class PushParser final {
 public:
  explicit PushParser(PushHandler& handler, PushOptions options = {});
  ~PushParser();
  PushParser(const PushParser&) = delete;
  PushParser& operator=(const PushParser&) = delete;

  // Parses the next piece of the document. Throws what a handler threw, the
  // deadline's error, and EDOMParseError for a refused element or document
  // type declaration; libxml2's own verdict waits for Finish, as its last
  // error is the one reported.
  void Feed(std::string_view bytes);
  // Ends the document. Throws as Feed does, and EDOMParseError for bytes that
  // are not well formed or misuse namespace prefixes.
  void Finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
  void Check(bool ending);
  void Parse(std::string_view bytes);
};

}  // namespace tolumbra::xml
