#include "platform/xml_rewrite.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <vector>

#include "platform/exception.h"
#include "platform/xml_parse.h"

namespace tolumbra::xml {

namespace {

using internal::View;

struct XmlFree {
  void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
struct BufferFree {
  void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

bool IsCharacterData(xmlNode* node) {
  return node && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

class Rewriter final {
 public:
  Rewriter(xmlDoc* doc, const TextRewriter& rewrite) : doc_(doc), rewrite_(rewrite) {}

  // Nesting is limited to 256 levels by the parse, so recursion is bounded.
  void Children(xmlNode* parent) {
    for (xmlNode* child = parent->children; child;) {
      if (IsCharacterData(child)) {
        child = Run(child);
        continue;
      }
      if (child->type == XML_ELEMENT_NODE) {
        elements_.push_back(View(child->name));
        Attributes(child);
        Children(child);
        elements_.pop_back();
      } else if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE) {
        if (auto text = Rewrite(View(child->content), {})) xmlNodeSetContent(child, Chars(*text));
      }
      child = child->next;
    }
  }

 private:
  static const xmlChar* Chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

  std::optional<std::string> Rewrite(std::string_view text, std::string_view attribute) {
    return rewrite_(TextRun{text, elements_, attribute});
  }

  void Attributes(xmlNode* element) {
    for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
      std::unique_ptr<xmlChar, XmlFree> value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr)));
      const auto text = Rewrite(View(value.get()), View(attr->name));
      if (!text) continue;
      // Set on the same attribute (name and namespace are unique to it): its
      // value becomes one text node holding the plain text.
      if (!xmlSetNsProp(element, attr->ns, attr->name, Chars(*text))) throw Exception("Out of memory");
    }
  }

  // Rewrites the run of text and CDATA nodes that begins at `first` and
  // returns the node after it.
  xmlNode* Run(xmlNode* first) {
    std::string joined;
    xmlNode* end = first;
    for (; IsCharacterData(end); end = end->next) joined += View(end->content);
    const auto text = Rewrite(joined, {});
    if (!text) return end;
    xmlNode* replacement = xmlNewDocText(doc_, Chars(*text));
    if (!replacement) throw Exception("Out of memory");
    // Replaced rather than inserted: libxml2 would merge a text node added
    // beside another.
    xmlReplaceNode(first, replacement);
    xmlFreeNode(first);
    for (xmlNode* node = replacement->next; node != end;) {
      xmlNode* next = node->next;
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      node = next;
    }
    return end;
  }

  xmlDoc* doc_;  // where replacement text nodes are made
  const TextRewriter& rewrite_;
  std::vector<std::string_view> elements_;
};

// Whether the bytes open with an XML declaration, after a UTF-8 byte-order
// mark if any. One that names an encoding is known from the tree; the
// document is written out in UTF-8 either way, with a declaration saying so.
bool BeginsWithDeclaration(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes.starts_with("<?xml") && bytes.size() > 5 &&
         (bytes[5] == ' ' || bytes[5] == '\t' || bytes[5] == '\r' || bytes[5] == '\n');
}

}  // namespace

std::string RewriteTexts(std::string_view bytes, const TextRewriter& rewrite) {
  internal::DocPtr doc = internal::ParseUntrusted(bytes, nullptr, nullptr, true);
  const internal::QuietMessages quiet;
  Rewriter rewriter(doc.get(), rewrite);
  rewriter.Children(reinterpret_cast<xmlNode*>(doc.get()));

  std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
  if (!buffer) throw Exception("Out of memory");
  const bool declared = doc->encoding != nullptr || BeginsWithDeclaration(bytes);
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", declared ? XML_SAVE_AS_XML : XML_SAVE_AS_XML | XML_SAVE_NO_DECL);
  if (!save) throw Exception("Out of memory");
  const long written = xmlSaveDoc(save, doc.get());
  xmlSaveClose(save);
  if (written < 0) throw Exception("The document could not be written out");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace tolumbra::xml
