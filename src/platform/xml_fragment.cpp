/*
 * Parser events become libxml2 nodes hung under the innermost open element, and the finished
 * subtree leaves as a Fragment that owns it. The builder keeps the root and a stack of open
 * elements: Start pushes, End pops, and content events need at least one element open. Nodes point
 * into the shared FragmentStore for their document and for namespaces declared outside the
 * subtree, so each Fragment holds the store and frees its nodes before letting go of it. Take must
 * come before the next Start, which would overwrite the root.
 */
#include "platform/xml_fragment.h"

#include <libxml/tree.h>

#include <string>
#include <utility>

#include "platform/exception.h"

namespace tolumbra::xml {

// The document every node belongs to (its declared encoding left unset, as
// markup is written as UTF-8) and the namespaces declared outside the kept
// subtrees, which their names still refer to.
class FragmentStore final {
 public:
  FragmentStore() : doc_(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {
    if (!doc_) throw Exception("Out of memory");
  }
  ~FragmentStore() {
    // These declarations hang on no node, so xmlFreeDoc would not reach them.
    for (xmlNs* ns : outer_) xmlFreeNs(ns);
    xmlFreeDoc(doc_);
  }
  FragmentStore(const FragmentStore&) = delete;
  FragmentStore& operator=(const FragmentStore&) = delete;

  xmlDoc* Doc() const noexcept { return doc_; }

  // One entry is kept per distinct pair of prefix and URI, so many fragments using the same outer
  // namespace share a single declaration.
  xmlNs* Outer(std::string_view prefix, std::string_view uri) {
    for (xmlNs* ns : outer_)
      if (Same(ns->prefix, prefix) && Same(ns->href, uri)) return ns;
    const std::string p(prefix), u(uri);
    xmlNs* ns = xmlNewNs(nullptr, Chars(u), prefix.empty() ? nullptr : Chars(p));
    if (!ns) throw Exception("Out of memory");
    outer_.push_back(ns);
    return ns;
  }

  static const xmlChar* Chars(const std::string& s) noexcept { return reinterpret_cast<const xmlChar*>(s.c_str()); }
  // A null pointer equals an empty view: libxml2 stores the default namespace with a null prefix,
  // while the events give "".
  static bool Same(const xmlChar* a, std::string_view b) noexcept {
    return (a ? std::string_view(reinterpret_cast<const char*>(a)) : std::string_view()) == b;
  }

 private:
  xmlDoc* doc_;
  std::vector<xmlNs*> outer_;
};

Fragment::Fragment(std::shared_ptr<FragmentStore> store, _xmlNode* root) noexcept
    : store_(std::move(store)), root_(root) {}

Fragment::~Fragment() {
  if (root_) xmlFreeNode(root_);
}

Fragment::Fragment(Fragment&& other) noexcept
    : store_(std::move(other.store_)), root_(std::exchange(other.root_, nullptr)) {}

Fragment& Fragment::operator=(Fragment&& other) noexcept {
  if (this != &other) {
    // The old nodes go first, while the store they point into is still held.
    if (root_) xmlFreeNode(root_);
    root_ = std::exchange(other.root_, nullptr);
    store_ = std::move(other.store_);
  }
  return *this;
}

FragmentBuilder::FragmentBuilder() : store_(std::make_shared<FragmentStore>()) {}

FragmentBuilder::FragmentBuilder(std::shared_ptr<FragmentStore> store) noexcept : store_(std::move(store)) {}

std::shared_ptr<FragmentStore> NewFragmentStore() { return std::make_shared<FragmentStore>(); }

FragmentBuilder::~FragmentBuilder() { Abandon(); }

void FragmentBuilder::Abandon() noexcept {
  // Frees the open elements too, as each is linked below the root; the stack would otherwise hold
  // dangling pointers.
  if (root_) xmlFreeNode(root_);
  root_ = nullptr;
  open_.clear();
}

namespace {

// The declaration in scope for `prefix` inside the subtree, if it binds `uri`.
xmlNs* InScope(xmlNode* node, std::string_view prefix, std::string_view uri) {
  for (; node; node = node->parent) {
    if (node->type != XML_ELEMENT_NODE) break;
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next)
      if (FragmentStore::Same(ns->prefix, prefix)) return FragmentStore::Same(ns->href, uri) ? ns : nullptr;
  }
  return nullptr;
}

}  // namespace

void FragmentBuilder::AddChild(_xmlNode* node) {
  if (!node) throw Exception("Out of memory");
  xmlAddChild(open_.back(), node);
}

void FragmentBuilder::Start(const PushElement& element) {
  const std::string name(element.LocalName());
  xmlNode* node = xmlNewDocNode(store_->Doc(), nullptr, FragmentStore::Chars(name), nullptr);
  if (!node) throw Exception("Out of memory");
  // Linked in before anything else can throw, so Abandon can free the node, and InScope can climb
  // from it to its ancestors.
  if (open_.empty()) {
    root_ = node;
  } else {
    xmlAddChild(open_.back(), node);
  }
  open_.push_back(node);

  // Declared before any name is resolved, since an element's own declarations may bind its prefix
  // and those of its attributes.
  for (int i = 0; i < element.NamespaceCount(); ++i) {
    const std::string prefix(element.NamespacePrefix(i)), uri(element.NamespaceUriAt(i));
    if (!xmlNewNs(node, FragmentStore::Chars(uri), prefix.empty() ? nullptr : FragmentStore::Chars(prefix)))
      throw Exception("Out of memory");
  }
  auto resolve = [&](std::string_view prefix, std::string_view uri) -> xmlNs* {
    if (xmlNs* ns = InScope(node, prefix, uri)) return ns;
    // The xml prefix is bound by itself; libxml2 keeps its namespace on the document.
    if (prefix == "xml") {
      if (xmlNs* ns = xmlSearchNs(store_->Doc(), node, reinterpret_cast<const xmlChar*>("xml"))) return ns;
      throw Exception("Out of memory");
    }
    return store_->Outer(prefix, uri);
  };
  // A prefix without a URI still gets a namespace entry, so the prefix is not lost from the
  // markup.
  if (!element.NamespaceUri().empty() || !element.Prefix().empty())
    node->ns = resolve(element.Prefix(), element.NamespaceUri());
  for (int i = 0; i < element.AttributeCount(); ++i) {
    const std::string attrName(element.AttributeName(i)), value(element.AttributeValue(i));
    // The default namespace does not apply to attributes, so an unprefixed one has none.
    xmlNs* ns = element.AttributePrefix(i).empty() ? nullptr : resolve(element.AttributePrefix(i), element.AttributeUri(i));
    if (!xmlNewNsProp(node, ns, FragmentStore::Chars(attrName), FragmentStore::Chars(value)))
      throw Exception("Out of memory");
  }
}

bool FragmentBuilder::End() {
  open_.pop_back();
  return open_.empty();
}

// Text may arrive in pieces: "ab" then "cd" must end as one node "abcd", because Node::StrictText
// accepts only a single text child.
void FragmentBuilder::Text(std::string_view text) {
  xmlNode* last = open_.back()->last;
  if (last && last->type == XML_TEXT_NODE) {
    xmlNodeAddContentLen(last, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    return;
  }
  AddChild(xmlNewDocTextLen(store_->Doc(), reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
}

// Joins only onto a CDATA node, so text and CDATA side by side remain separate nodes.
void FragmentBuilder::CData(std::string_view text) {
  xmlNode* last = open_.back()->last;
  if (last && last->type == XML_CDATA_SECTION_NODE) {
    xmlNodeAddContentLen(last, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
    return;
  }
  AddChild(xmlNewCDataBlock(store_->Doc(), reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
}

void FragmentBuilder::Comment(std::string_view text) {
  const std::string copy(text);
  AddChild(xmlNewDocComment(store_->Doc(), FragmentStore::Chars(copy)));
}

void FragmentBuilder::ProcessingInstruction(std::string_view target, std::string_view data) {
  const std::string t(target), d(data);
  // The view's pointer is tested because the copy `d` is an empty string both for absent data and
  // for empty data.
  AddChild(xmlNewDocPI(store_->Doc(), FragmentStore::Chars(t), data.data() == nullptr ? nullptr : FragmentStore::Chars(d)));
}

// With a, b and c open, only c is dropped; a and b stay with what they hold. With just the root
// open, nothing is dropped.
Fragment FragmentBuilder::TakeWithoutOpenChild() {
  if (open_.size() > 1) {
    xmlNode* child = open_.back();
    // xmlFreeNode does not detach a node, so without this the parent would keep a pointer to freed
    // memory.
    xmlUnlinkNode(child);
    xmlFreeNode(child);
  }
  return Take();
}

Fragment FragmentBuilder::Take() {
  Fragment fragment(store_, root_);
  root_ = nullptr;
  open_.clear();
  return fragment;
}

}  // namespace tolumbra::xml
