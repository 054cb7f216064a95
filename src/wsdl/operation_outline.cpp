/*
 * Follows the references of a description from a service and port to the binding, its port type,
 * the input messages and finally the schema elements that name the parameters. Each step is a
 * fresh walk by name, so the items may lie in different imported documents. All steps share one
 * search, so imports are loaded once and the import limit covers the whole outline.
 */
#include "wsdl/operation_outline.h"

#include "platform/exception.h"
#include "wsdl/description_search.h"

namespace tolumbra {

namespace {

using wsdl::DescriptionModel;

// The first item of `Items(doc)` whose name matches `name`, over the
// description and its imports, copied.
template <typename Item, typename Items>
std::optional<Item> FindNamed(wsdl::DescriptionSearch& search, std::string_view name, Items items) {
  std::optional<Item> found;
  // An unresolved earlier step arrives here as an empty name and ends without a walk, which could
  // load imports.
  if (name.empty()) return found;
  search.Walk(wsdl::ImportOrder::kFirstToLast, [&](const DescriptionModel& doc) {
    for (const Item& item : items(doc))
      if (doc.NamesMatch(item.name, name)) {
        found = item;
        return true;
      }
    return false;
  });
  return found;
}

// A port type or message that cannot be found gives an empty list, not an error, so the operation
// still appears in the outline.
std::vector<OperationParameter> InputParameters(wsdl::DescriptionSearch& search,
                                                const std::string& portType,
                                                const std::string& operation) {
  std::vector<OperationParameter> parameters;
  const auto type = FindNamed<wsdl::PortTypeItem>(
      search, portType, [](const DescriptionModel& d) -> auto& { return d.PortTypes(); });
  if (!type) return parameters;
  std::string input;
  // Operation names are compared exactly, without prefix handling, and the first of several with
  // the same name decides. With no match, input stays empty and the message lookup finds nothing.
  for (const auto& op : type->operations)
    if (op.name == operation) {
      input = op.inputMessage;
      break;
    }
  const auto message = FindNamed<wsdl::MessageItem>(
      search, input, [](const DescriptionModel& d) -> auto& { return d.Messages(); });
  if (!message) return parameters;
  for (const wsdl::PartItem& part : message->parts) {
    if (part.element.empty()) {
      parameters.push_back({part.name, part.type});
      continue;
    }
    // The part's own name is dropped here: a part "parameters" whose element has the sequence a, b
    // yields a and b. An element that is not found adds nothing.
    const auto element = FindNamed<wsdl::SchemaElementItem>(
        search, part.element, [](const DescriptionModel& d) -> auto& { return d.SchemaElements(); });
    if (element)
      for (const wsdl::PartItem& child : element->children)
        parameters.push_back({child.name, child.type});
  }
  return parameters;
}

}  // namespace

std::vector<OperationOutline> LookupOperations(TWSDLItems& items) {
  items.EnsureLoaded();
  if (!items.Document().IsDefinitions()) throw Exception("Interface not supported");
  const std::string service = items.Service();
  const std::string port = items.Port();
  wsdl::DescriptionSearch search = items.Search();
  // FindPortBinding returns "" for an unknown service or port, so that case and a binding that is
  // named but not defined both end in the error below.
  const auto binding = FindNamed<wsdl::BindingItem>(
      search, search.FindPortBinding(service, port),
      [](const DescriptionModel& d) -> auto& { return d.Bindings(); });
  if (!binding)
    throw Exception("No binding for Service/Port '" + service + "'/'" + port +
                             "' in WSDL '" + items.FileName() + "'");
  std::vector<OperationOutline> outlines;
  for (const wsdl::BindingOperationItem& op : binding->operations)
    outlines.push_back({op.name, InputParameters(search, binding->type, op.name)});
  return outlines;
}

}  // namespace tolumbra
