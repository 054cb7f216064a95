#pragma once

// The compact form of one loaded WSDL 1.1 description: only the elements and
// attributes the lookups read (root, imports, services with their ports and
// SOAP addresses, bindings with their operations), already filtered by the
// recognition rules; and, for the outline of its operations, the port types'
// input messages, the messages' parts and the schemas' top-level elements
// with the elements of their sequence.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolumbra::wsdl {

inline constexpr std::string_view kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr std::string_view kSoapBindingNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr std::string_view kHttpBindingNamespace = "http://schemas.xmlsoap.org/wsdl/http/";

// Namespace URIs of descriptions are compared ignoring ASCII letter case.
bool SameNamespace(std::string_view a, std::string_view b) noexcept;

// An absent attribute reads as empty text, so only the values are kept.
struct PortItem {
  std::string name;
  std::string binding;          // as written, prefix included
  bool hasAddress = false;      // a SOAP address child
  std::string addressLocation;  // of the first SOAP address child
};

struct ServiceItem {
  std::string name;
  std::vector<PortItem> ports;
};

struct BindingOperationItem {
  std::string name;
  std::string soapAction;  // of the first SOAP operation child
  bool hasInput = false;
  std::string bodyNamespace;  // of the first SOAP body of the first input
};

struct BindingItem {
  std::string name;
  std::string type;      // the port type, as written
  std::string httpVerb;  // of the first HTTP binding child
  std::vector<BindingOperationItem> operations;
};

struct PortTypeOperationItem {
  std::string name;
  std::string inputMessage;  // "message" of the first input, as written
};

struct PortTypeItem {
  std::string name;
  std::vector<PortTypeOperationItem> operations;
};

struct PartItem {
  std::string name, element, type;  // element and type as written
};

struct MessageItem {
  std::string name;
  std::vector<PartItem> parts;
};

// A top-level element of a schema in the description's types, and the
// elements of the sequence of its own complex type.
struct SchemaElementItem {
  std::string name;
  std::vector<PartItem> children;  // element: empty
};

class DescriptionModel final {
 public:
  // Fails with EDOMParseError (the parse message) for bytes that are not well formed.
  static DescriptionModel Parse(std::string_view bytes);

  // The root is "definitions" in the WSDL namespace.
  bool IsDefinitions() const noexcept { return isDefinitions_; }
  // The URI the root declares for `prefix`; "" when it declares none.
  std::string_view PrefixNamespace(std::string_view prefix) const noexcept;

  // Matches a name from the description with a wanted name; either may carry
  // a prefix, resolved through the root's declarations (none: the target namespace).
  bool NamesMatch(std::string_view descriptionName, std::string_view wantedName) const noexcept;

  const std::vector<std::string>& Imports() const noexcept { return imports_; }  // "location" values
  const std::vector<ServiceItem>& Services() const noexcept { return services_; }
  const std::vector<BindingItem>& Bindings() const noexcept { return bindings_; }
  const std::vector<PortTypeItem>& PortTypes() const noexcept { return portTypes_; }
  const std::vector<MessageItem>& Messages() const noexcept { return messages_; }
  const std::vector<SchemaElementItem>& SchemaElements() const noexcept { return schemaElements_; }

 private:
  friend class ModelBuilder;
  bool isDefinitions_ = false;
  std::string targetNamespace_;
  std::vector<std::pair<std::string, std::string>> rootNamespaces_;  // (prefix, uri)
  std::vector<std::string> imports_;
  std::vector<ServiceItem> services_;
  std::vector<BindingItem> bindings_;
  std::vector<PortTypeItem> portTypes_;
  std::vector<MessageItem> messages_;
  std::vector<SchemaElementItem> schemaElements_;
};

}  // namespace tolumbra::wsdl
