/*
 * Parses a whole SOAP answer into a libxml2 tree and copies its return value and InOut parameters
 * into the caller's typed slots. ReadResponse makes one reader per document: it checks the
 * envelope and headers, picks the return element among the response's children, then pairs the
 * remaining children with parameters by name. Values pass through one conversion step that follows
 * href references and converts by declared type. Wrong answers surface as exceptions, and slots
 * filled before a throw keep their new values.
 */
#include "tree_response_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/trim.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "soap/fault_reader.h"

namespace tolumbra::tree_reader {

namespace {

constexpr std::string_view kEnvelopeName = "Envelope";

[[noreturn]] void ThrowInvalidResponse() { throw ESOAPDomConvertError("Invalid SOAP response"); }

// Integer text is judged as 8-bit text in the system code page; that page is
// UTF-8, the document's own text, so no conversion is needed.
int64_t IntegerValue(std::string_view text, int bits) { return ParseInteger(text, bits); }

// Write gives null when the slot holds another type, so a mismatch between contract and caller
// becomes an exception instead of a null dereference.
template <typename T>
T& Slot(const ValueRef& ref) {
  T* slot = ref.Write<T>();
  if (!slot) throw Exception("A result or parameter slot does not match its declared type");
  return *slot;
}

// Good for one document only: the response node and the id index belong to the tree first read,
// and a second Read would resolve references against the old index.
class ResponseReader final {
 public:
  ResponseReader(const OperationInfo& op, ValueRef result, std::span<const ValueRef> params)
      : op_(op), result_(result), params_(params) {}

  void Read(const xml::Document& document) {
    const xml::Node envelope = document.Root();
    if (!envelope) throw ESOAPDomConvertError("Invalid SOAP Response");
    if (envelope.LocalName() != kEnvelopeName ||
        envelope.NamespaceUri() != contract::kSoapEnvelopeNamespace)
      throw ESOAPDomConvertError("DocumentElement " + std::string(contract::kSoapEnvelopeNamespace) +
                                 ":" + std::string(kEnvelopeName) + " expected, " +
                                 std::string(envelope.NamespaceUri()) + ":" +
                                 std::string(envelope.LocalName()) + " found");
    // Only a childless envelope is refused here. One that has children but no Body runs through
    // the loop below and leaves the slots untouched.
    if (!envelope.HasChildren()) ThrowInvalidResponse();

    // Children are handled in document order, so a Header placed after the Body is checked when
    // the Body's values are already stored. Elements with other names are skipped.
    bool headerSeen = false, bodySeen = false;
    for (xml::Node child = envelope.FirstChildElement(); child; child = child.NextSiblingElement()) {
      if (child.LocalName() == "Header") {
        if (headerSeen) ThrowInvalidResponse();
        headerSeen = true;
        CheckHeader(child);
      } else if (child.LocalName() == "Body") {
        if (bodySeen) ThrowInvalidResponse();
        bodySeen = true;
        ReadBody(child);
      }
    }
  }

 private:
  // The system understands no header entry; one that must be understood fails.
  static void CheckHeader(xml::Node header) {
    for (xml::Node entry = header.FirstChildElement(); entry; entry = entry.NextSiblingElement()) {
      // "1", "true" and "TRUE" refuse the answer; a missing attribute or another value such as "0"
      // lets the entry pass unread.
      const auto mustUnderstand = entry.Attribute("mustUnderstand");
      if (mustUnderstand && (*mustUnderstand == "1" || EqualsIgnoringAsciiCase(*mustUnderstand, "true")))
        throw ERemotableException("Soap header " + std::string(entry.LocalName()) +
                                      " with attribute 'mustUnderstand' set to true was not handled",
                                  u"MustUnderstand");
    }
  }

  void ReadBody(xml::Node body) {
    const xml::Node response = body.FirstChildElement();
    // An empty Body is no error: the slots keep what the caller put in them.
    if (!response) return;
    if (response.LocalName() == "Fault") ReadFault(response);
    // Must be set before the first Store, because the id index is built by climbing from this
    // node.
    response_ = response;

    // Looked up before anything is stored, so an answer without a result element throws with the
    // slots still unwritten.
    const xml::Node returnElement = FindReturnElement(response);
    // Marks the parameters already filled. With two children of one name, the second goes to the
    // next InOut parameter of that name, or is ignored if there is none.
    std::vector<bool> stored(op_.params.size(), false);
    for (xml::Node child = response.FirstChildElement(); child; child = child.NextSiblingElement()) {
      if (child == returnElement) {
        Store(child, op_.resultType, result_);
        continue;
      }
      // Bounded by both sizes, so a caller passing fewer slots than the operation declares causes
      // no read past the span.
      for (size_t i = 0; i < op_.params.size() && i < params_.size(); ++i) {
        const ParamInfo& param = op_.params[i];
        if (param.direction != Direction::InOut || stored[i]) continue;
        if (child.LocalName() != param.xmlName) continue;
        Store(child, param.type, params_[i]);
        stored[i] = true;
        break;
      }
    }
  }

  static xml::Node FindReturnElement(xml::Node response) {
    const xml::Node first = response.FirstChildElement();
    // A lone child is the result whatever its name, even that of an InOut parameter; names decide
    // only among several. With no child at all, the loop is skipped and the throw is reached.
    if (first && !first.NextSiblingElement()) return first;
    for (xml::Node child = first; child; child = child.NextSiblingElement())
      if (contract::IsReturnName(child.LocalName())) return child;
    throw ESOAPDomConvertError("SOAP Response Packet: result element expected, received \"" +
                               response.Markup() + "\"");
  }

  // An element with a non-empty href stands for the element whose id, with
  // "#" in front, equals it: searched among the children of the response
  // element, then of each ancestor in turn, then the document's top level,
  // nearest first. The ids of those scopes are indexed at the first href.
  xml::Node Resolve(xml::Node element) {
    const auto href = element.Attribute("href");
    if (!href || href->empty()) return element;
    if (href->front() != '#') return element;
    // Indexing adds at least one scope, even an empty one, so this runs once per document, and not
    // at all for answers without references.
    if (idScopes_.empty()) IndexIds();
    const std::string_view id = href->substr(1);
    // Only one hop is followed: an href on the element found is not resolved again, so references
    // in a circle cannot loop.
    for (const auto& scope : idScopes_)
      if (const auto found = scope.find(id); found != scope.end()) return found->second;
    return element;
  }

  void IndexIds() {
    // For a response inside Body inside Envelope the scopes are the children of the response, of
    // Body and of Envelope. The root element is no element's child, so the step after adds the top
    // level separately.
    for (xml::Node scope = response_; scope; scope = scope.Parent()) AddIdScope(scope.FirstChildElement());
    xml::Node top = response_;
    while (top.Parent()) top = top.Parent();
    AddIdScope(top);
  }

  // The first element with an id in document order is the one found.
  void AddIdScope(xml::Node first) {
    auto& ids = idScopes_.emplace_back();
    for (xml::Node child = first; child; child = child.NextSiblingElement())
      if (const auto id = child.Attribute("id")) ids.emplace(*id, child);
  }

  static int64_t TrimmedInteger(std::string_view text, int bits) { return IntegerValue(Trim(text), bits); }

  // Node text as wide text, converted straight from a lone text child: a
  // status text of many megabytes is not copied once more on the way.
  static std::u16string WideNodeText(xml::Node value) {
    // An empty element, or one whose content is split over several nodes, takes the general path
    // below.
    const xml::Node only = value.FirstChild();
    if (only && !only.NextSibling() && only.IsText()) return Utf8ToUtf16(only.Content());
    return Utf8ToUtf16(value.NodeText());
  }

  void Store(xml::Node element, XsType type, const ValueRef& slot) {
    const xml::Node value = Resolve(element);
    switch (type) {
      case XsType::String:
        Slot<std::u16string>(slot) = WideNodeText(value);
        return;
      case XsType::Long:
        Slot<int64_t>(slot) = TrimmedInteger(value.NodeText(), 64);
        return;
      case XsType::Int:
        // The bit count handed to the parser matches the slot's width; the narrowing cast relies
        // on that, so change both together.
        Slot<int32_t>(slot) = static_cast<int32_t>(TrimmedInteger(value.NodeText(), 32));
        return;
      case XsType::Short:
        Slot<int16_t>(slot) = static_cast<int16_t>(TrimmedInteger(value.NodeText(), 16));
        return;
      case XsType::ArrayOfString: {
        // Built aside and moved in at the end, so an item that fails to convert leaves the slot as
        // it was.
        ArrayOfString items;
        for (xml::Node item = value.FirstChildElement(); item; item = item.NextSiblingElement())
          items.push_back(Utf8ToUtf16(Resolve(item).NodeText()));
        Slot<ArrayOfString>(slot) = std::move(items);
        return;
      }
      case XsType::ArrayOfLong:
        Slot<ArrayOfLong>(slot) = IntegerItems<int64_t>(value, 64);
        return;
      case XsType::ArrayOfInt:
        Slot<ArrayOfInt>(slot) = IntegerItems<int32_t>(value, 32);
        return;
      case XsType::ArrayOfApiReceive: {
        ArrayOfApiReceive records;
        for (xml::Node item = value.FirstChildElement(); item; item = item.NextSiblingElement())
          records.push_back(Record(Resolve(item)));
        Slot<ArrayOfApiReceive>(slot) = std::move(records);
        return;
      }
    }
  }

  template <typename T>
  std::vector<T> IntegerItems(xml::Node array, int bits) {
    std::vector<T> items;
    items.reserve(array.ChildElementCount());
    for (xml::Node item = array.FirstChildElement(); item; item = item.NextSiblingElement())
      items.push_back(static_cast<T>(TrimmedInteger(Resolve(item).StrictText(), bits)));
    return items;
  }

  // Fields by their exact XML names in declared order, each taking the first
  // child not already taken by an earlier field; 64-bit fields untrimmed.
  ApiReceive Record(xml::Node element) {
    ApiReceive record;
    // Holds the children themselves, not what they refer to, so two fields may still share one
    // referenced element.
    std::vector<xml::Node> taken;
    auto match = [&](std::string_view property) -> xml::Node {
      const std::string_view name = contract::PropertyXmlName(property);
      for (xml::Node child = element.FirstChildElement(); child; child = child.NextSiblingElement()) {
        if (child.LocalName() != name || std::ranges::find(taken, child) != taken.end()) continue;
        taken.push_back(child);
        return Resolve(child);
      }
      return xml::Node();
    };
    // The order of these calls matters, as each claims a child that later ones can't take. A
    // missing child gives an empty node and the field keeps its initial value.
    if (xml::Node n = match("messageid")) record.messageid = IntegerValue(n.NodeText(), 64);
    if (xml::Node n = match("message_")) record.message_ = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("sender")) record.sender = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("receptor")) record.receptor = Utf8ToUtf16(n.NodeText());
    if (xml::Node n = match("date")) record.date = IntegerValue(n.NodeText(), 64);
    return record;
  }

  // Held by reference, as the parameter slots are by span: both must outlive the reader.
  const OperationInfo& op_;
  ValueRef result_;
  std::span<const ValueRef> params_;
  xml::Node response_;
  // The keys are views of attribute text, so the document must stay alive as long as this index.
  std::vector<std::unordered_map<std::string_view, xml::Node>> idScopes_;  // nearest first
};

}  // namespace

void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                  std::span<const ValueRef> params) {
  // The temporary document lives until the end of this statement, which keeps the nodes and views
  // valid throughout the read.
  ResponseReader(op, result, params).Read(xml::Document::Parse(body));
}

}  // namespace tolumbra::tree_reader
