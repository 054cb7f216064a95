#include "platform/xml_document.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_context_lease.h"
#include "platform/xml_parse_error.h"
#include "platform/xml_plain_scan.h"

namespace tolumbra::xml {

namespace {

// No network, no entity substitution, no DTD loading, blank text dropped, and
// nothing printed; libxml2's size limits stay on (no XML_PARSE_HUGE).
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Attribute values that hold entity references are decoded once, bounded so
// a hostile chain of definitions stays finite.
constexpr int kMaxEntityNesting = 16;
constexpr size_t kMaxDecodedAttribute = size_t{1} << 20;

std::string_view View(const xmlChar* text) noexcept {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

const xmlChar* Xml(const std::string& text) noexcept {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

void EnsureParserReady() {
  static const bool ready = [] {
    xmlInitParser();
    return true;
  }();
  (void)ready;
}

struct DocDeleter {
  void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

void AppendDecoded(xmlDoc* doc, std::string_view raw, std::string& out, int nesting);

void AppendEntity(xmlDoc* doc, const xmlChar* name, std::string& out, int nesting) {
  xmlEntity* entity = xmlGetPredefinedEntity(name);
  if (!entity) entity = xmlGetDocEntity(doc, name);
  if (!entity || !entity->content || nesting >= kMaxEntityNesting) return;
  if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
    out.append(View(entity->content));
  else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY)
    AppendDecoded(doc, View(entity->content), out, nesting + 1);
}

// Replacement text of an internal entity: character references are already
// expanded; general entity references stay as written.
void AppendDecoded(xmlDoc* doc, std::string_view raw, std::string& out, int nesting) {
  size_t i = 0;
  while (i < raw.size() && out.size() < kMaxDecodedAttribute) {
    const size_t amp = raw.find('&', i);
    const size_t semi = amp == std::string_view::npos ? amp : raw.find(';', amp);
    if (semi == std::string_view::npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, amp - i));
    const std::string name(raw.substr(amp + 1, semi - amp - 1));
    AppendEntity(doc, Xml(name), out, nesting);
    i = semi + 1;
  }
}

// An attribute that refers to entities holds several child nodes; merge them
// into the single text node every attribute otherwise has, so values can be
// handed out as views.
void MergeAttributeValues(xmlDoc* doc, xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
      xmlNode* first = attr->children;
      if (!first || (first->type == XML_TEXT_NODE && !first->next)) continue;
      std::string value;
      for (xmlNode* part = first; part; part = part->next) {
        if (part->type == XML_TEXT_NODE)
          value.append(View(part->content));
        else if (part->type == XML_ENTITY_REF_NODE)
          AppendEntity(doc, part->name, value, 0);
        if (value.size() >= kMaxDecodedAttribute) break;
      }
      xmlNode* text = xmlNewDocTextLen(doc, Xml(value), static_cast<int>(value.size()));
      if (!text) throw Exception("Out of memory");
      // Entity reference nodes share their entity's children: unlink only.
      xmlNode* part = first;
      while (part) {
        xmlNode* next = part->next;
        xmlUnlinkNode(part);
        xmlFreeNode(part);
        part = next;
      }
      attr->children = attr->last = text;
      text->parent = reinterpret_cast<xmlNode*>(attr);
    }
    MergeAttributeValues(doc, node->children);
  }
}

// Namespace misuse (an undeclared prefix, a malformed qualified name) leaves
// the document well formed to libxml2 but unusable to a namespace-aware
// reader. A namespace name that is not a valid URI is only a warning.
struct NamespaceProblem {
  NamespaceProblem() = default;
  NamespaceProblem(const NamespaceProblem&) = delete;
  NamespaceProblem& operator=(const NamespaceProblem&) = delete;
  ~NamespaceProblem() { xmlResetError(&error); }
  bool found = false;
  xmlError error{};
};

// Without entity substitution libxml2 keeps an ampersand in a namespace
// declaration as "&#38;"; the namespace name is the decoded text.
void DecodeNamespaceNames(xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
      const std::string_view href = View(ns->href);
      if (href.find("&#38;") == std::string_view::npos) continue;
      std::string decoded;
      for (size_t i = 0; i < href.size();) {
        if (href.substr(i, 5) == "&#38;") {
          decoded += '&';
          i += 5;
        } else {
          decoded += href[i++];
        }
      }
      xmlChar* copy = xmlStrdup(Xml(decoded));
      if (!copy) throw Exception("Out of memory");
      xmlFree(const_cast<xmlChar*>(ns->href));
      ns->href = copy;
    }
    DecodeNamespaceNames(node->children);
  }
}

void RecordNamespaceProblem(void* userData, xmlError* error) {
  auto* ctxt = static_cast<xmlParserCtxt*>(userData);
  auto* problem = ctxt ? static_cast<NamespaceProblem*>(ctxt->_private) : nullptr;
  if (!problem || !error || problem->found) return;
  if (error->domain != XML_FROM_NAMESPACE || error->code < XML_NS_ERR_XML_NAMESPACE) return;
  if (xmlCopyError(error, &problem->error) == 0) problem->found = true;
}

bool HasGeneralEntities(const xmlDoc* doc) noexcept {
  return doc->intSubset && doc->intSubset->entities;
}

bool IsBlankText(std::string_view text) noexcept {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') return false;
  return true;
}

// Character data with its references decoded; the check let through only the
// predefined entities and character references of XML characters.
[[gnu::noinline, gnu::cold]] void AppendDecodedText(std::string_view raw, std::string& out) {
  size_t i = 0;
  while (i < raw.size()) {
    const size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const size_t semi = raw.find(';', amp);
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else {
      const bool hex = name.size() > 1 && name[1] == 'x';
      char32_t cp = 0;
      for (char c : name.substr(hex ? 2 : 1)) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
      AppendUtf8(out, cp);
    }
    i = semi + 1;
  }
}

}  // namespace

// The memory of a tree built without the parser: its nodes and strings, in a
// few blocks released together with the document. No libxml2 function frees
// or changes such a tree; it is only read (and dumped).
class TreeArena final {
 public:
  // The first room is the arena's own: a small answer's tree needs no more.
  explicit TreeArena(size_t documentSize)
      : free_(first_), left_(sizeof first_), next_(std::clamp(documentSize * 4, kMinBlock, kMaxBlock)) {}
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;

  // Zeroed room for one `T`.
  template <typename T>
  T* New() {
    void* room = Allocate(sizeof(T));
    std::memset(room, 0, sizeof(T));
    return static_cast<T*>(room);
  }

  xmlChar* Copy(std::string_view text) {
    auto* copy = static_cast<xmlChar*>(Allocate(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
  }

 private:
  static constexpr size_t kMinBlock = 4096, kMaxBlock = size_t{1} << 20;
  static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  void* Allocate(size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > left_) Grow(size);
    void* room = free_;
    free_ += size;
    left_ -= size;
    return room;
  }

  [[gnu::noinline]] void Grow(size_t size) {
    const size_t block = std::max(next_, size);
    // Not zeroed: only the room handed out is touched. new[] gives the
    // alignment of every fundamental type.
    blocks_.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[block]));
    free_ = blocks_.back().get();
    left_ = block;
    next_ = std::min(next_ * 2, kMaxBlock);
  }

  alignas(kAlign) unsigned char first_[3072];
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  unsigned char* free_;
  size_t left_;
  size_t next_;
};

namespace {

// The names libxml2 gives its text and comment nodes (its own constants,
// which its serialiser compares by address).
struct Names {
  const xmlChar* text;
  const xmlChar* comment;
};
const Names& NodeNames() {
  static const Names names = [] {
    std::unique_ptr<xmlNode, void (*)(xmlNode*)> text(xmlNewText(nullptr), xmlFreeNode);
    std::unique_ptr<xmlNode, void (*)(xmlNode*)> comment(xmlNewComment(nullptr), xmlFreeNode);
    if (!text || !comment) throw Exception("Out of memory");
    return Names{text->name, comment->name};
  }();
  return names;
}

// Builds the tree of a plain document as the parser builds it with the
// options above, without the parser's fixed cost (most of reading a small
// answer). Where the parser's treatment of blank text depends on more than
// is followed here, it gives up and the parser reads the document: text that
// is not blank beside child elements or comments, and text or comments with a
// carriage return (line ends are normalised, and blank runs cut at them).
// What remains: blank text beside children is dropped, the text of an
// element without children is kept whole.
class PlainTreeBuilder final : public PlainContentHandler {
 public:
  explicit PlainTreeBuilder(size_t documentSize)
      : arena_(std::make_unique<TreeArena>(documentSize)), doc_(arena_->New<xmlDoc>()) {
    doc_->type = XML_DOCUMENT_NODE;
    doc_->doc = doc_;
    doc_->version = arena_->Copy("1.0");
    doc_->standalone = -1;
    doc_->compression = -1;
    doc_->charset = XML_CHAR_ENCODING_UTF8;
    namespaces_.reserve(8);
    marks_.reserve(32);
  }
  xmlDoc* Doc() const noexcept { return doc_; }
  std::unique_ptr<TreeArena> Release() noexcept { return std::move(arena_); }

  bool Declaration(std::string_view encoding) override {
    if (!encoding.empty()) doc_->encoding = arena_->Copy(encoding);
    return true;
  }

  bool StartElement(std::string_view prefix, std::string_view local,
                    std::span<const PlainNamespace> declared,
                    std::span<const PlainAttribute> attributes) override {
    if (!ChildComing()) return false;
    xmlNode* node = NewNode(XML_ELEMENT_NODE);
    node->name = arena_->Copy(local);
    Append(current_ ? current_ : reinterpret_cast<xmlNode*>(doc_), node);
    current_ = node;
    marks_.push_back(namespaces_.size());
    xmlNs* lastDeclared = nullptr;
    for (const PlainNamespace& d : declared) {
      if (d.uri.empty()) return false;  // an undeclared default: left to the parser
      auto* ns = arena_->New<xmlNs>();
      ns->type = XML_LOCAL_NAMESPACE;
      ns->href = arena_->Copy(d.uri);
      if (!d.prefix.empty()) ns->prefix = arena_->Copy(d.prefix);
      (lastDeclared ? lastDeclared->next : node->nsDef) = ns;
      lastDeclared = ns;
      namespaces_.push_back({d.prefix, ns});
    }
    node->ns = Find(prefix);
    if (!node->ns && !prefix.empty()) return false;
    xmlAttr* lastAttr = nullptr;
    for (const PlainAttribute& a : attributes) {
      if (a.IsDeclaration()) continue;
      auto* attr = arena_->New<xmlAttr>();
      attr->type = XML_ATTRIBUTE_NODE;
      attr->name = arena_->Copy(a.local);
      attr->parent = node;
      attr->doc = doc_;
      if (!a.prefix.empty() && !(attr->ns = Find(a.prefix))) return false;
      xmlNode* text = NewText(a.value);
      attr->children = attr->last = text;
      text->parent = reinterpret_cast<xmlNode*>(attr);
      if (lastAttr) {
        lastAttr->next = attr;
        attr->prev = lastAttr;
      } else {
        node->properties = attr;
      }
      lastAttr = attr;
    }
    return true;
  }

  bool EndElement() override {
    if (pending_) {
      const std::string_view raw = *pending_;
      pending_.reset();
      if (raw.find('&') == std::string_view::npos) {
        Append(current_, NewText(raw));
      } else {
        decoded_.clear();
        AppendDecodedText(raw, decoded_);
        Append(current_, NewText(decoded_));
      }
    }
    namespaces_.resize(marks_.back());
    marks_.pop_back();
    current_ = current_->parent->type == XML_ELEMENT_NODE ? current_->parent : nullptr;
    return true;
  }

  bool Text(std::string_view raw) override {
    if (raw.find('\r') != std::string_view::npos) return false;
    if (!current_->children) {
      pending_ = raw;  // kept or dropped by what follows it
      return true;
    }
    return IsBlankText(raw);
  }

  bool Comment(std::string_view content) override {
    if (content.find('\r') != std::string_view::npos) return false;
    if (current_ && !ChildComing()) return false;
    xmlNode* node = NewNode(XML_COMMENT_NODE);
    node->name = NodeNames().comment;
    node->content = arena_->Copy(content);
    Append(current_ ? current_ : reinterpret_cast<xmlNode*>(doc_), node);
    return true;
  }

 private:
  xmlNode* NewNode(xmlElementType type) {
    auto* node = arena_->New<xmlNode>();
    node->type = type;
    node->doc = doc_;
    return node;
  }

  xmlNode* NewText(std::string_view content) {
    xmlNode* node = NewNode(XML_TEXT_NODE);
    node->name = NodeNames().text;
    node->content = arena_->Copy(content);
    return node;
  }

  static void Append(xmlNode* parent, xmlNode* child) noexcept {
    child->parent = parent;
    if (!parent->children) {
      parent->children = parent->last = child;
    } else {
      parent->last->next = child;
      child->prev = parent->last;
      parent->last = child;
    }
  }

  // Text before the first child of an element: blank text goes, other text
  // is mixed content.
  bool ChildComing() {
    if (!pending_) return true;
    const bool blank = IsBlankText(*pending_);
    pending_.reset();
    return blank;
  }

  xmlNs* Find(std::string_view prefix) const noexcept {
    for (size_t i = namespaces_.size(); i-- > 0;)
      if (namespaces_[i].first == prefix) return namespaces_[i].second;
    return nullptr;
  }

  std::unique_ptr<TreeArena> arena_;
  xmlDoc* doc_;
  xmlNode* current_ = nullptr;
  std::optional<std::string_view> pending_;
  std::string decoded_;
  std::vector<std::pair<std::string_view, xmlNs*>> namespaces_;  // in scope, innermost last
  std::vector<size_t> marks_;
};

}  // namespace

bool Node::IsElement() const noexcept { return raw_ && raw_->type == XML_ELEMENT_NODE; }
bool Node::IsText() const noexcept { return raw_ && raw_->type == XML_TEXT_NODE; }
bool Node::IsCData() const noexcept { return raw_ && raw_->type == XML_CDATA_SECTION_NODE; }

std::string_view Node::LocalName() const noexcept {
  if (!raw_ || (raw_->type != XML_ELEMENT_NODE && raw_->type != XML_ATTRIBUTE_NODE)) return {};
  return View(raw_->name);
}

std::string_view Node::Prefix() const noexcept {
  if (!IsElement() || !raw_->ns) return {};
  return View(raw_->ns->prefix);
}

std::string Node::QualifiedName() const {
  std::string name(Prefix());
  if (!name.empty()) name += ':';
  name += LocalName();
  return name;
}

std::string_view Node::NamespaceUri() const noexcept {
  if (!IsElement() || !raw_->ns) return {};
  return View(raw_->ns->href);
}

Node Node::Parent() const noexcept {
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

size_t Node::ChildCount() const noexcept {
  size_t count = 0;
  for (Node child = FirstChild(); child; child = child.NextSibling()) ++count;
  return count;
}

size_t Node::ChildElementCount() const noexcept {
  size_t count = 0;
  for (Node child = FirstChildElement(); child; child = child.NextSiblingElement()) ++count;
  return count;
}

std::optional<std::string_view> Node::Attribute(std::string_view name) const noexcept {
  if (!IsElement()) return std::nullopt;
  for (xmlAttr* attr = raw_->properties; attr; attr = attr->next) {
    if (attr->ns || View(attr->name) != name) continue;
    // Parse merged every value into one text node (or none when empty).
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
      if (doc) doc->encoding = nullptr;
    }
    AssumeUtf8(const AssumeUtf8&) = delete;
    AssumeUtf8& operator=(const AssumeUtf8&) = delete;
    xmlDoc* doc;
  } assumeUtf8(raw_->doc);
  if (xmlNodeDump(buffer.get(), raw_->doc, raw_, 0, 0) < 0) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string Node::ChildrenMarkup() const {
  std::string markup;
  for (Node child = FirstChild(); child; child = child.NextSibling()) markup += child.Markup();
  return markup;
}

Document Document::Parse(std::string_view bytes) {
  EnsureParserReady();
  {
    PlainTreeBuilder builder(bytes.size());
    if (ScanPlainContent(bytes, builder)) return Document(builder.Doc(), builder.Release());
  }
  return ParseWithParser(bytes);
}

Document Document::ParseWithParser(std::string_view bytes) {
  EnsureParserReady();
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    throw EDOMParseError(ParseErrorMessage({}, "Document is too large", 0));
  // Kept apart from the stream's context, whose SAX handler is its own.
  ContextLease<struct TreeParse> lease;
  xmlParserCtxtPtr ctxt = lease.Get();
  NamespaceProblem namespaceProblem;
  ctxt->_private = &namespaceProblem;
  ctxt->sax->serror = RecordNamespaceProblem;

  // No encoding given: libxml2 takes it from the byte-order mark, else the
  // declaration, else UTF-8.
  std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(
      ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
  const bool wellFormed = doc && ctxt->wellFormed;
  if (!wellFormed || namespaceProblem.found) {
    const xmlError* error = wellFormed ? &namespaceProblem.error : xmlCtxtGetLastError(ctxt);
    const std::string_view reason = error && error->message
                                        ? std::string_view(error->message)
                                        : std::string_view("Document is not well formed");
    throw EDOMParseError(ParseErrorMessage(bytes, reason, error ? error->line : 0));
  }
  if (HasGeneralEntities(doc.get())) MergeAttributeValues(doc.get(), doc->children);
  if (bytes.find('&') != std::string_view::npos) DecodeNamespaceNames(doc->children);
  return Document(doc.release());
}

Document::Document(_xmlDoc* doc) noexcept : doc_(doc) {}

Document::Document(_xmlDoc* doc, std::unique_ptr<TreeArena> arena) noexcept
    : doc_(doc), arena_(std::move(arena)) {}

Document::Document(Document&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), arena_(std::move(other.arena_)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    Free();
    doc_ = std::exchange(other.doc_, nullptr);
    arena_ = std::move(other.arena_);
  }
  return *this;
}

Document::~Document() { Free(); }

// A tree the parser made is libxml2's to free; a built one goes with its arena.
void Document::Free() noexcept {
  if (doc_ && !arena_) xmlFreeDoc(doc_);
  doc_ = nullptr;
  arena_.reset();
}

Node Document::Root() const noexcept { return Node(doc_ ? xmlDocGetRootElement(doc_) : nullptr); }

Node Document::FirstChild() const noexcept { return Node(doc_ ? doc_->children : nullptr); }

std::vector<std::pair<std::string_view, std::string_view>> Document::RootNamespaces() const {
  std::vector<std::pair<std::string_view, std::string_view>> namespaces;
  Node root = Root();
  if (!root) return namespaces;
  for (xmlNs* ns = root.Raw()->nsDef; ns; ns = ns->next)
    namespaces.emplace_back(View(ns->prefix), View(ns->href));
  return namespaces;
}

}  // namespace tolumbra::xml
