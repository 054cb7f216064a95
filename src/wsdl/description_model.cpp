/*
 * Turns the bytes of a WSDL description into a DescriptionModel in one pass over an XML stream,
 * and matches the qualified names it holds. Parse hands a ModelBuilder to the stream parser. For
 * each start tag the builder looks at the parent's frame, appends an item to the model or fills in
 * the latest one, and answers whether the parser should go into the children. NamesMatch resolves
 * prefixes through the namespace declarations and target namespace that the builder took from the
 * root element.
 */
#include "wsdl/description_model.h"

#include <array>

#include "platform/ascii_case.h"
#include "platform/xml_stream.h"

namespace tolumbra::wsdl {

namespace {

constexpr std::string_view kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

// A name split at its first ":"; no colon means no prefix.
struct SplitName {
  // Keeps ":x" (an empty prefix) apart from "x" (no prefix): the first is looked up among the
  // declarations, the second takes the target namespace.
  bool hasPrefix;
  std::string_view prefix;
  std::string_view local;
};

SplitName Split(std::string_view name) noexcept {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {false, {}, name};
  return {true, name.substr(0, colon), name.substr(colon + 1)};
}

}  // namespace

bool SameNamespace(std::string_view a, std::string_view b) noexcept {
  // Almost always written alike: a plain comparison settles it.
  return a.size() == b.size() && (a == b || EqualsIgnoringAsciiCase(a, b));
}

// Searches only the declarations made on the root element; the first match wins and an undeclared
// prefix gives an empty view. The result points into the model's own strings, so it must not
// outlive them.
std::string_view DescriptionModel::PrefixNamespace(std::string_view prefix) const noexcept {
  for (const auto& [p, uri] : rootNamespaces_)
    if (p == prefix) return uri;
  return {};
}

bool DescriptionModel::NamesMatch(std::string_view descriptionName,
                                  std::string_view wantedName) const noexcept {
  const SplitName a = Split(descriptionName);
  const SplitName b = Split(wantedName);
  if (a.local != b.local) return false;
  // The same prefix on both sides settles it without a lookup, even when the root does not declare
  // that prefix.
  if (a.hasPrefix == b.hasPrefix && a.prefix == b.prefix) return true;
  // A name without a prefix belongs to the target namespace: "tns:Send" matches "Send" when the
  // root binds tns to the target namespace.
  const std::string_view nsA = a.hasPrefix ? PrefixNamespace(a.prefix) : targetNamespace_;
  const std::string_view nsB = b.hasPrefix ? PrefixNamespace(b.prefix) : targetNamespace_;
  return SameNamespace(nsA, nsB);
}

// Keeps the recognised elements while the stream goes by. An element is
// followed only when it is recognised where it stands; everything else is
// skipped with its whole subtree.
class ModelBuilder final : public xml::StreamHandler {
 public:
  explicit ModelBuilder(DescriptionModel& model) : model_(model) {}

  bool StartElement(const xml::StreamElement& e) override {
    const int depth = e.Depth();
    if (depth == 0) return Root(e);
    // Children are reported only for elements that were entered, so the slot one level up holds
    // this element's parent. Siblings at one depth reuse the same slot.
    const Frame& parent = frames_[depth - 1];
    // The description's own elements are recognised by sharing their parent's namespace, whatever
    // it is, not by comparison with a fixed one.
    const bool asParent = SameNamespace(e.NamespaceUri(), parent.ns);
    switch (parent.kind) {
      case Kind::kRoot:
        if (!asParent) return false;
        if (e.NameIs("import")) {
          model_.imports_.push_back(e.Attribute("location").value_or(std::string()));
          return false;
        }
        if (e.NameIs("service")) {
          // The list starts empty and is filled by the children, which find their item through
          // back(). That works because one item's subtree ends before the next item is appended.
          model_.services_.push_back({e.Attribute("name").value_or(std::string()), {}});
          return Enter(depth, Kind::kService, e);
        }
        if (e.NameIs("binding")) {
          model_.bindings_.push_back({e.Attribute("name").value_or(std::string()),
                                      e.Attribute("type").value_or(std::string()), {}, {}});
          // The flag covers one binding at a time; left set, it would make the next binding lose
          // its verb.
          bindingHasHttp_ = false;
          return Enter(depth, Kind::kBinding, e);
        }
        if (e.NameIs("portType")) {
          model_.portTypes_.push_back({e.Attribute("name").value_or(std::string()), {}});
          return Enter(depth, Kind::kPortType, e);
        }
        if (e.NameIs("message")) {
          model_.messages_.push_back({e.Attribute("name").value_or(std::string()), {}});
          return Enter(depth, Kind::kMessage, e);
        }
        if (e.NameIs("types")) return Enter(depth, Kind::kTypes, e);
        return false;
      case Kind::kPortType:
        if (asParent && e.NameIs("operation")) {
          model_.portTypes_.back().operations.push_back({e.Attribute("name").value_or(std::string()), {}});
          portOperationHasInput_ = false;
          return Enter(depth, Kind::kPortTypeOperation, e);
        }
        return false;
      case Kind::kPortTypeOperation:
        // The first input wins; a later one in the same operation leaves the message name alone.
        if (!portOperationHasInput_ && asParent && e.NameIs("input")) {
          portOperationHasInput_ = true;
          model_.portTypes_.back().operations.back().inputMessage =
              e.Attribute("message").value_or(std::string());
        }
        return false;
      case Kind::kMessage:
        if (asParent && e.NameIs("part"))
          model_.messages_.back().parts.push_back({e.Attribute("name").value_or(std::string()),
                                                   e.Attribute("element").value_or(std::string()),
                                                   e.Attribute("type").value_or(std::string())});
        return false;
      case Kind::kTypes:
        // Enter returns true, so one expression both records the frame and tells the parser to
        // descend; on a mismatch no frame is touched.
        return IsSchema(e, "schema") && Enter(depth, Kind::kSchema, e);
      case Kind::kSchema:
        if (!IsSchema(e, "element")) return false;
        model_.schemaElements_.push_back({e.Attribute("name").value_or(std::string()), {}});
        return Enter(depth, Kind::kSchemaElement, e);
      case Kind::kSchemaElement:
        return IsSchema(e, "complexType") && Enter(depth, Kind::kComplexType, e);
      case Kind::kComplexType:
        return IsSchema(e, "sequence") && Enter(depth, Kind::kSequence, e);
      case Kind::kSequence:
        // The child belongs to the schema element opened last, three levels up through sequence
        // and complexType.
        if (IsSchema(e, "element"))
          model_.schemaElements_.back().children.push_back(
              {e.Attribute("name").value_or(std::string()), {},
               e.Attribute("type").value_or(std::string())});
        return false;
      case Kind::kService:
        if (asParent && e.NameIs("port")) {
          model_.services_.back().ports.push_back({e.Attribute("name").value_or(std::string()),
                                                   e.Attribute("binding").value_or(std::string()),
                                                   false,
                                                   {}});
          return Enter(depth, Kind::kPort, e);
        }
        return false;
      case Kind::kPort: {
        PortItem& port = model_.services_.back().ports.back();
        // The address is in the SOAP binding namespace, not the parent's, so asParent does not
        // apply. The first one wins, and hasAddress tells a missing address from one whose
        // location is empty.
        if (!port.hasAddress && e.NameIs("address") && SameNamespace(e.NamespaceUri(), kSoapBindingNamespace)) {
          port.hasAddress = true;
          port.addressLocation = e.Attribute("location").value_or(std::string());
        }
        return false;
      }
      case Kind::kBinding: {
        BindingItem& binding = model_.bindings_.back();
        if (asParent && e.NameIs("operation")) {
          binding.operations.push_back({e.Attribute("name").value_or(std::string()), {}, false, {}});
          operationHasSoap_ = false;
          return Enter(depth, Kind::kBindingOperation, e);
        }
        // An extension element named "binding" inside the WSDL binding; only its namespace marks
        // it as the HTTP one.
        if (!bindingHasHttp_ && e.NameIs("binding") && SameNamespace(e.NamespaceUri(), kHttpBindingNamespace)) {
          bindingHasHttp_ = true;
          binding.httpVerb = e.Attribute("verb").value_or(std::string());
        }
        return false;
      }
      case Kind::kBindingOperation: {
        BindingOperationItem& op = model_.bindings_.back().operations.back();
        if (!operationHasSoap_ && e.NameIs("operation") &&
            SameNamespace(e.NamespaceUri(), kSoapBindingNamespace)) {
          operationHasSoap_ = true;
          op.soapAction = e.Attribute("soapAction").value_or(std::string());
          return false;
        }
        // Only the first input is entered, so a second cannot replace the body namespace. The body
        // flag is cleared here because it is shared by the inputs of all operations.
        if (!op.hasInput && asParent && e.NameIs("input")) {
          op.hasInput = true;
          inputHasBody_ = false;
          return Enter(depth, Kind::kInput, e);
        }
        return false;
      }
      case Kind::kInput:
        if (!inputHasBody_ && e.NameIs("body") && SameNamespace(e.NamespaceUri(), kSoapBindingNamespace)) {
          inputHasBody_ = true;
          model_.bindings_.back().operations.back().bodyNamespace =
              e.Attribute("namespace").value_or(std::string());
        }
        return false;
    }
    return false;
  }

 private:
  enum class Kind {
    kRoot, kService, kPort, kBinding, kBindingOperation, kInput,
    kPortType, kPortTypeOperation, kMessage,
    kTypes, kSchema, kSchemaElement, kComplexType, kSequence,
  };

  // Compares the schema namespace exactly, whereas SameNamespace ignores ASCII case.
  static bool IsSchema(const xml::StreamElement& e, std::string_view localName) {
    return e.LocalName() == localName && e.NamespaceUri() == kSchemaNamespace;
  }
  struct Frame {
    Kind kind = Kind::kRoot;
    std::string ns;
  };

  // Enters the root whatever its name; isDefinitions_ records whether it was a WSDL definitions
  // element, and the children are read either way.
  bool Root(const xml::StreamElement& e) {
    model_.isDefinitions_ =
        e.NameIs("definitions") && SameNamespace(e.NamespaceUri(), kWsdlNamespace);
    model_.targetNamespace_ = e.Attribute("targetNamespace").value_or(std::string());
    for (int i = 0; i < e.NamespaceCount(); ++i)
      model_.rootNamespaces_.emplace_back(e.NamespacePrefix(i), e.NamespaceUriAt(i));
    return Enter(0, Kind::kRoot, e);
  }

  // Fills the slot that the element's children will read as their parent. It must run for each
  // element whose children are wanted, or they would be judged by a stale frame.
  bool Enter(int depth, Kind kind, const xml::StreamElement& e) {
    frames_[depth].kind = kind;
    frames_[depth].ns.assign(e.NamespaceUri());
    return true;
  }

  DescriptionModel& model_;
  // Only recognised elements are entered; the deepest is a schema element's
  // sequence, at depth 5.
  std::array<Frame, 7> frames_;
  bool bindingHasHttp_ = false;
  bool operationHasSoap_ = false;
  bool inputHasBody_ = false;
  bool portOperationHasInput_ = false;
};

// The builder writes straight into the local model through a reference, so the model is returned
// only after ParseStream has finished with it.
DescriptionModel DescriptionModel::Parse(std::string_view bytes) {
  DescriptionModel model;
  ModelBuilder builder(model);
  xml::ParseStream(bytes, builder);
  return model;
}

}  // namespace tolumbra::wsdl
