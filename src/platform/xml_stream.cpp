#include "platform/xml_stream.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_context_lease.h"
#include "platform/xml_parse_error.h"

namespace tolumbra::xml {

namespace {

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// No network, no entity substitution, no DTD loading, blank text dropped,
// nothing printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Entity references nest; a bound keeps a hostile definition chain finite.
constexpr int kMaxEntityNesting = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// With entity substitution off the parser hands attribute values over with
// "&#38;" for an ampersand and general entity references left as written;
// the tree decodes them when the attribute is read, and so does this.
void DecodeAttributeValue(xmlDocPtr doc, std::string_view raw, std::string& out, int nesting) {
  size_t i = 0;
  while (i < raw.size()) {
    const size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, amp - i));
    const size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) {
      out.append(raw.substr(amp));
      return;
    }
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    i = semi + 1;
    if (!name.empty() && name[0] == '#') {
      char32_t cp = 0;
      bool ok = name.size() > 1;
      if (ok && (name[1] == 'x' || name[1] == 'X')) {
        ok = name.size() > 2;
        for (size_t k = 2; ok && k < name.size(); ++k) {
          const int h = HexValue(name[k]);
          ok = h >= 0 && cp <= 0x10FFFF;
          cp = cp * 16 + static_cast<char32_t>(h);
        }
      } else {
        for (size_t k = 1; ok && k < name.size(); ++k) {
          ok = IsDigit(name[k]) && cp <= 0x10FFFF;
          cp = cp * 10 + static_cast<char32_t>(name[k] - '0');
        }
      }
      if (ok && cp <= 0x10FFFF)
        AppendUtf8(out, cp);
      else
        out.append(raw.substr(amp, i - amp));
      continue;
    }
    const std::string nameText(name);
    xmlEntityPtr entity = xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(nameText.c_str()));
    if (!entity && doc) entity = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(nameText.c_str()));
    if (entity && entity->content && nesting < kMaxEntityNesting) {
      if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
        out.append(View(entity->content));
      else
        DecodeAttributeValue(doc, View(entity->content), out, nesting + 1);
    }
  }
}

// Kept apart from the tree's context: the stream replaces the SAX handler.
using StreamContextLease = ContextLease<struct StreamParse>;

}  // namespace

bool StreamElement::NameIs(std::string_view name) const noexcept {
  if (name == localName_) return true;
  return !prefix_.empty() && name.size() == prefix_.size() + 1 + localName_.size() &&
         name.substr(0, prefix_.size()) == prefix_ && name[prefix_.size()] == ':' &&
         name.substr(prefix_.size() + 1) == localName_;
}

std::string_view StreamElement::NamespacePrefix(int index) const noexcept {
  return plainNamespaces_ ? plainNamespaces_[index].prefix : View(namespaces_[2 * index]);
}

std::string_view StreamElement::NamespaceUriAt(int index) const noexcept {
  return plainNamespaces_ ? plainNamespaces_[index].uri : View(namespaces_[2 * index + 1]);
}

std::optional<std::string> StreamElement::Attribute(std::string_view name) const {
  if (plainAttributes_) {
    for (int i = 0; i < attributeCount_; ++i) {
      const PlainAttribute& a = plainAttributes_[i];
      if (a.prefix.empty() && a.local == name && !a.IsDeclaration()) return std::string(a.value);
    }
    return std::nullopt;
  }
  for (int i = 0; i < attributeCount_; ++i) {
    const xmlChar* const* a = attributes_ + 5 * i;
    if (a[1] != nullptr || View(a[0]) != name) continue;  // prefixed, or another name
    const std::string_view raw(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    std::string value;
    if (raw.find('&') == std::string_view::npos) {
      value.assign(raw);
    } else {
      auto* ctxt = static_cast<xmlParserCtxtPtr>(context_);
      DecodeAttributeValue(ctxt ? ctxt->myDoc : nullptr, raw, value, 0);
    }
    return value;
  }
  return std::nullopt;
}

class StreamParser final {
 public:
  explicit StreamParser(StreamHandler& handler) : handler_(handler) {}

  void Run(std::string_view bytes);

 private:
  static void OnStart(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                      int namespaceCount, const xmlChar** namespaces, int attributeCount,
                      int defaultedCount, const xmlChar** attributes);
  static void OnEnd(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri);
  static void OnError(void* ctx, xmlErrorPtr error);
  // Elements of entity content are parsed on a context of their own (or, in
  // later parser versions, from a pushed input); the tree keeps them out of
  // the document proper, so they are not reported.
  bool InDocumentProper(void* ctx) const {
    return ctx == context_ && context_->inputNr <= 1;
  }

  // A handler's exception must not unwind through the parser's C frames: it
  // stops the parser and is thrown again once the parser has returned.
  void Fail(std::exception_ptr error) {
    if (!failure_) failure_ = std::move(error);
    skipBelow_ = 0;
    xmlStopParser(context_);
  }

  static thread_local StreamParser* current_;

  StreamHandler& handler_;
  xmlParserCtxtPtr context_ = nullptr;
  int depth_ = 0;          // depth of the next start tag
  int skipBelow_ = -1;     // descendants of this depth are not reported
  std::exception_ptr failure_;
  // The first misuse of namespaces, judged as the tree judges it.
  bool namespaceProblem_ = false;
  std::string namespaceReason_;
  int namespaceLine_ = 0;
};

thread_local StreamParser* StreamParser::current_ = nullptr;

void StreamParser::OnStart(void* ctx, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
  StreamParser* self = current_;
  if (!self || !self->InDocumentProper(ctx)) return;
  const int depth = self->depth_++;
  if (self->skipBelow_ >= 0) return;

  StreamElement element;
  element.depth_ = depth;
  element.context_ = self->context_;
  element.localName_ = View(localName);
  element.prefix_ = View(prefix);
  element.namespaceUri_ = View(uri);
  element.namespaces_ = namespaces;
  element.namespaceCount_ = namespaceCount;
  element.attributes_ = attributes;
  // Attributes defaulted from a DTD are dropped by the tree unless asked for.
  element.attributeCount_ = (self->context_->loadsubset & XML_COMPLETE_ATTRS) != 0
                                ? attributeCount
                                : attributeCount - defaultedCount;
  try {
    if (!self->handler_.StartElement(element)) self->skipBelow_ = depth;
  } catch (...) {
    self->Fail(std::current_exception());
  }
}

void StreamParser::OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  StreamParser* self = current_;
  if (!self || !self->InDocumentProper(ctx)) return;
  const int depth = --self->depth_;
  if (self->skipBelow_ >= 0 && depth > self->skipBelow_) return;
  if (self->skipBelow_ == depth) self->skipBelow_ = -1;
  try {
    self->handler_.EndElement(depth);
  } catch (...) {
    self->Fail(std::current_exception());
  }
}

// Errors are read from the context, not printed. As for the tree, only a
// misuse of prefixes fails the parse: libxml2 also marks a namespace name
// that is not a valid URI, which is a well-formed name all the same.
void StreamParser::OnError(void*, xmlErrorPtr error) {
  StreamParser* self = current_;
  if (!self || !error || self->namespaceProblem_) return;
  if (error->domain != XML_FROM_NAMESPACE || error->code < XML_NS_ERR_XML_NAMESPACE) return;
  self->namespaceProblem_ = true;
  self->namespaceReason_ = error->message ? error->message : "Namespace error";
  self->namespaceLine_ = error->line;
}

void StreamParser::Run(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    throw EDOMParseError(ParseErrorMessage({}, "Document is too large", 0));

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // The SAX2 defaults keep the DTD (entity declarations) as the tree parse
  // does; everything about elements and content is ours or dropped.
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = &StreamParser::OnStart;
  sax.endElementNs = &StreamParser::OnEnd;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = nullptr;
  sax.ignorableWhitespace = nullptr;
  sax.cdataBlock = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.reference = nullptr;
  sax.serror = &StreamParser::OnError;

  StreamContextLease lease;
  xmlParserCtxtPtr ctxt = lease.Get();
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->userData = ctxt;
  context_ = ctxt;

  StreamParser* outer = current_;
  current_ = this;
  // No encoding given: it comes from the byte-order mark, else the declaration, else UTF-8.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                    nullptr, kParseOptions);
  current_ = outer;
  const bool wellFormed = doc && ctxt->wellFormed;
  if (doc) xmlFreeDoc(doc);  // holds the DTD only
  if (failure_) std::rethrow_exception(failure_);
  // An undeclared prefix is a failure too, as for the tree.
  if (wellFormed && namespaceProblem_)
    throw EDOMParseError(ParseErrorMessage(bytes, namespaceReason_, namespaceLine_));
  if (!wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    const std::string_view reason = error && error->message
                                        ? View(reinterpret_cast<const xmlChar*>(error->message))
                                        : std::string_view("Document is not well formed");
    throw EDOMParseError(ParseErrorMessage(bytes, reason, error ? error->line : 0));
  }
}

void ParseStream(std::string_view bytes, StreamHandler& handler) {
  StreamParser parser(handler);
  parser.Run(bytes);
}

}  // namespace tolumbra::xml
