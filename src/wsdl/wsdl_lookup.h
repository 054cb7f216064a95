#pragma once

// The three values one call takes from the service description. Each lookup
// loads the description first if it is not loaded, and fails with
// "Interface not supported" when its root is not a WSDL definitions element.

#include <string>
#include <string_view>

#include "contract/contract.h"
#include "wsdl/wsdl_items.h"

namespace tolumbra {

// The namespace of the operation's request element: the "namespace" of the
// SOAP body of the binding operation's input; the contract's namespace when
// the description gives none (`serviceNamespace`, the proxy's).
std::u16string LookupOperationNamespace(TWSDLItems& items, std::string_view operationName,
                                        std::string_view serviceNamespace = contract::Namespace());

// The SOAP action of the binding operation; the operation's default action
// of the contract, in `serviceNamespace`, when the description gives none.
std::string LookupSoapAction(TWSDLItems& items, std::string_view operationName,
                             std::string_view serviceNamespace = contract::Namespace());

// The SOAP address of the port; fails with ESOAPHTTPException
// "Unable to retrieve the URL endpoint for Service/Port '%s'/'%s' from WSDL '%s'"
// when there is none. The scheme is the caller's to check.
std::string LookupEndpoint(TWSDLItems& items);

}  // namespace tolumbra
