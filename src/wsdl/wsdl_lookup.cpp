#include "wsdl/wsdl_lookup.h"

#include "contract/contract.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "wsdl/description_search.h"

namespace tolumbra {

namespace {

// Every lookup begins here: the description loaded, and a WSDL one.
void EnsureDefinitions(TWSDLItems& items) {
  items.EnsureLoaded();
  if (!items.Document().IsDefinitions()) throw Exception("Interface not supported");
}

}  // namespace

std::u16string LookupOperationNamespace(TWSDLItems& items, std::string_view operationName,
                                        std::string_view serviceNamespace) {
  EnsureDefinitions(items);
  const std::string service = items.Service();
  const std::string port = items.Port();
  wsdl::DescriptionSearch search = items.Search();
  // Without a binding the operation search still runs, with an empty binding name.
  const std::string binding = search.FindPortBinding(service, port);
  const auto operation = search.FindBindingOperation(binding, operationName);
  if (operation && operation->hasInput && !operation->bodyNamespace.empty())
    return Utf8ToUtf16(operation->bodyNamespace);
  return Utf8ToUtf16(serviceNamespace);
}

std::string LookupSoapAction(TWSDLItems& items, std::string_view operationName,
                             std::string_view serviceNamespace) {
  EnsureDefinitions(items);
  const std::string service = items.Service();
  const std::string port = items.Port();
  wsdl::DescriptionSearch search = items.Search();
  std::string action;
  const std::string binding = search.FindPortBinding(service, port);
  if (!binding.empty()) {
    if (const auto operation = search.FindBindingOperation(binding, operationName))
      action = operation->soapAction;
  }
  if (action.empty()) action = contract::DefaultAction(operationName, serviceNamespace);
  return action;
}

std::string LookupEndpoint(TWSDLItems& items) {
  EnsureDefinitions(items);
  const std::string service = items.Service();
  const std::string port = items.Port();
  wsdl::DescriptionSearch search = items.Search();
  std::string endpoint = search.FindEndpoint(service, port);
  if (endpoint.empty())
    throw ESOAPHTTPException("Unable to retrieve the URL endpoint for Service/Port '" + service +
                             "'/'" + port + "' from WSDL '" + items.FileName() + "'");
  // The API key must not leave in clear because a description that came over
  // verified https says so; imports of such a description are https too.
  if (IsHttpsLocation(items.FileName()) && !IsHttpsLocation(endpoint))
    throw ESOAPHTTPException("Refused endpoint '" + endpoint +
                             "': a description fetched over https may name only https endpoints");
  return endpoint;
}

}  // namespace tolumbra
