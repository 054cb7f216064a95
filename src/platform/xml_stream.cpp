#include "platform/xml_stream.h"

#include <libxml/parser.h>

#include <exception>

#include "platform/xml_parse.h"

namespace tolumbra::xml {

using internal::View;

bool StreamElement::NameIs(std::string_view name) const noexcept {
  if (name == localName_) return true;
  // The size test comes first so that the index and substr stay in range: "a" and "bc" need 4
  // characters with the colon at index 1.
  return !prefix_.empty() && name.size() == prefix_.size() + 1 + localName_.size() &&
         name.substr(0, prefix_.size()) == prefix_ && name[prefix_.size()] == ':' &&
         name.substr(prefix_.size() + 1) == localName_;
}

// The index is not checked and must be below NamespaceCount(); index 1 reads slots 2 and 3.
std::string_view StreamElement::NamespacePrefix(int index) const noexcept {
  return View(namespaces_[2 * index]);
}

std::string_view StreamElement::NamespaceUriAt(int index) const noexcept {
  return View(namespaces_[2 * index + 1]);
}

// libxml2 hands over each attribute as (local name, prefix, URI, value
// start, value end), the value with its references decoded.
std::optional<std::string> StreamElement::Attribute(std::string_view name) const {
  for (int i = 0; i < attributeCount_; ++i) {
    const xmlChar* const* a = attributes_ + 5 * i;
    if (a[1] != nullptr || View(a[0]) != name) continue;  // prefixed, or another name
    // The value has no terminating null, so its length is the distance between the two pointers.
    return std::string(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
  }
  return std::nullopt;
}

// Only the two element callbacks: no text is collected and no tree is built.
class StreamParser final {
 public:
  explicit StreamParser(StreamHandler& handler) : handler_(handler) {}

  void Run(std::string_view bytes, const PushOptions* deadline) {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &StreamParser::OnStart;
    sax.endElementNs = &StreamParser::OnEnd;
    internal::ParseUntrusted(bytes, &sax, this, false, deadline);
  }

 private:
  static void OnStart(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                      int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                      const xmlChar** attributes) {
    auto* self = static_cast<StreamParser*>(internal::HandlerOwner(ctx));
    // Counted even while skipping, so that OnEnd can recognise the declined element.
    const int depth = self->depth_++;
    if (self->skipBelow_ >= 0) return;
    StreamElement element;
    element.depth_ = depth;
    element.localName_ = View(localName);
    element.prefix_ = View(prefix);
    element.namespaceUri_ = View(uri);
    element.namespaces_ = namespaces;
    element.namespaceCount_ = namespaceCount;
    element.attributes_ = attributes;
    element.attributeCount_ = attributeCount;  // nothing is defaulted without a DTD
    try {
      if (!self->handler_.StartElement(element)) self->skipBelow_ = depth;
    } catch (...) {
      self->skipBelow_ = 0;
      internal::StopForFailure(ctx, std::current_exception());
    }
  }

  static void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<StreamParser*>(internal::HandlerOwner(ctx));
    const int depth = --self->depth_;
    // If depth 1 was declined, an end at depth 2 stops here, while the end at depth 1 lifts the
    // skip and is reported.
    if (self->skipBelow_ >= 0 && depth > self->skipBelow_) return;
    if (self->skipBelow_ == depth) self->skipBelow_ = -1;
    try {
      self->handler_.EndElement(depth);
    } catch (...) {
      self->skipBelow_ = 0;
      internal::StopForFailure(ctx, std::current_exception());
    }
  }

  StreamHandler& handler_;
  int depth_ = 0;       // depth of the next start tag
  int skipBelow_ = -1;  // descendants of this depth are not reported
};

void ParseStream(std::string_view bytes, StreamHandler& handler, const PushOptions* deadline) {
  StreamParser parser(handler);
  parser.Run(bytes, deadline);
}

}  // namespace tolumbra::xml
