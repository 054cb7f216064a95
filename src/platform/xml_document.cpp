/*
 * Gives read access to a libxml2 tree through an owning document object and light node handles
 * that are bare pointers into it. Navigation, names and attribute values are read from libxml2's
 * structures in place, while the markup functions serialize into a buffer and return strings of
 * their own. A null handle yields a null handle, false or an empty result, so steps can be chained
 * without checks between them. Freeing or reassigning the document leaves its handles and views
 * dangling.
 */
#include "platform/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <vector>

#include "platform/exception.h"
#include "platform/xml_parse.h"

namespace tolumbra::xml {

namespace {

using internal::View;

struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

}  // namespace

bool Node::IsElement() const noexcept { return raw_ && raw_->type == XML_ELEMENT_NODE; }
bool Node::IsText() const noexcept { return raw_ && raw_->type == XML_TEXT_NODE; }
bool Node::IsCData() const noexcept { return raw_ && raw_->type == XML_CDATA_SECTION_NODE; }

std::string_view Node::LocalName() const noexcept {
  // libxml2's attribute struct starts with the same fields as its node struct, so type and name
  // can be read through raw_ for both; text nodes carry a made-up name that must not get out.
  if (!raw_ || (raw_->type != XML_ELEMENT_NODE && raw_->type != XML_ATTRIBUTE_NODE)) return {};
  return View(raw_->name);
}

std::string_view Node::Prefix() const noexcept {
  if (!IsElement() || !raw_->ns) return {};
  return View(raw_->ns->prefix);
}

std::string_view Node::NamespaceUri() const noexcept {
  if (!IsElement() || !raw_->ns) return {};
  return View(raw_->ns->href);
}

Node Node::Parent() const noexcept {
  // The root element's parent is the document node; answering null there ends an upward walk at
  // the root.
  if (!raw_ || !raw_->parent || raw_->parent->type == XML_DOCUMENT_NODE) return Node();
  return Node(raw_->parent);
}

Node Node::FirstChild() const noexcept { return Node(raw_ ? raw_->children : nullptr); }
Node Node::NextSibling() const noexcept { return Node(raw_ ? raw_->next : nullptr); }

Node Node::FirstChildElement() const noexcept {
  Node child = FirstChild();
  while (child && !child.IsElement()) child = child.NextSibling();
  return child;
}

Node Node::NextSiblingElement() const noexcept {
  Node sibling = NextSibling();
  while (sibling && !sibling.IsElement()) sibling = sibling.NextSibling();
  return sibling;
}

bool Node::HasChildren() const noexcept { return raw_ && raw_->children; }

size_t Node::ChildElementCount() const noexcept {
  size_t count = 0;
  for (Node child = FirstChildElement(); child; child = child.NextSiblingElement()) ++count;
  return count;
}

std::optional<std::string_view> Node::Attribute(std::string_view name) const noexcept {
  if (!IsElement()) return std::nullopt;
  for (xmlAttr* attr = raw_->properties; attr; attr = attr->next) {
    // For the name "id", x:id is passed over because its namespace is set. An absent attribute
    // gives nullopt, id="" gives an empty view.
    if (attr->ns || View(attr->name) != name) continue;
    // Without entities of a DTD a value is one text node (or none when empty).
    return attr->children ? View(attr->children->content) : std::string_view();
  }
  return std::nullopt;
}

std::string_view Node::Content() const noexcept {
  if (!IsText() && !IsCData()) return {};
  return View(raw_->content);
}

std::string Node::NodeText() const {
  if (!raw_) return {};
  Node only = FirstChild();
  // A lone text child comes back decoded, a<b for a&lt;b in the source; a lone CDATA section goes
  // through the markup path and keeps its wrapper.
  if (only && !only.NextSibling() && only.IsText()) return std::string(only.Content());
  return ChildrenMarkup();
}

std::string Node::StrictText() const {
  Node only = FirstChild();
  if (!only) return {};
  if (!only.NextSibling() && (only.IsText() || only.IsCData())) return std::string(only.Content());
  throw EXMLDocError("Element does not contain a single text node");
}

std::string Node::Markup() const {
  if (!raw_) return {};
  const internal::QuietMessages quiet;
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  if (!buffer) throw Exception("Out of memory");
  // Dumped without an encoding the text stays UTF-8; only markup characters
  // are escaped. Attribute values follow the document's declared encoding:
  // without one libxml2 writes each non-ASCII character as a reference.
  struct AssumeUtf8 {
    explicit AssumeUtf8(xmlDoc* d) : doc(d && !d->encoding ? d : nullptr) {
      if (doc) doc->encoding = reinterpret_cast<const xmlChar*>("UTF-8");
    }
    ~AssumeUtf8() {
      // The literal must be taken out again before xmlFreeDoc, which would free it as heap memory.
      if (doc) doc->encoding = nullptr;
    }
    AssumeUtf8(const AssumeUtf8&) = delete;
    AssumeUtf8& operator=(const AssumeUtf8&) = delete;
    xmlDoc* doc;
  } assumeUtf8(raw_->doc);
  // Level and format 0 add no indentation; a failed dump gives an empty string.
  if (xmlNodeDump(buffer.get(), raw_->doc, raw_, 0, 0) < 0) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string Node::ChildrenMarkup() const {
  std::string markup;
  for (Node child = FirstChild(); child; child = child.NextSibling()) markup += child.Markup();
  return markup;
}

Document Document::Parse(std::string_view bytes) { return Document(internal::ParseUntrusted(bytes).release()); }

Document::Document(_xmlDoc* doc) noexcept : doc_(doc) {}

Document::Document(Document&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  // Without this check a self-move would free the tree and then keep the pointer to it.
  if (this != &other) {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
  }
  return *this;
}

Document::~Document() {
  if (doc_) xmlFreeDoc(doc_);
}

Node Document::Root() const noexcept { return Node(doc_ ? xmlDocGetRootElement(doc_) : nullptr); }

}  // namespace tolumbra::xml
