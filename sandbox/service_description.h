#pragma once

// The WSDL 1.1 description the sandbox serves at kServicePath with
// kDescriptionQuery: document/literal, the twelve operations of the contract,
// the SOAP 1.1 binding kPortName and the SOAP 1.2 binding kSoap12PortName,
// service kServiceName.

#include <string>
#include <string_view>

#include "contract/service_names.h"

namespace tolumbra::sandbox {

inline constexpr std::string_view kDefaultServiceNamespace = "http://api.tolumbra.com/webservices/";

// `serviceNamespace` is the target namespace and the stem of every SOAP
// action; both ports have the address `endpoint`.
std::string ServiceDescription(std::string_view serviceNamespace, std::string_view endpoint);

}  // namespace tolumbra::sandbox
