#pragma once

// The WSDL 1.1 description the sandbox serves at "/soap/v1.asmx?wsdl":
// document/literal, the twelve operations of the contract, SOAP 1.1 binding
// "v1Soap" and SOAP 1.2 binding "v1Soap12", service "v1".

#include <string>
#include <string_view>

namespace tolumbra::sandbox {

inline constexpr std::string_view kServicePath = "/soap/v1.asmx";
inline constexpr std::string_view kDefaultServiceNamespace = "http://api.tolumbra.com/webservices/";

// `serviceNamespace` is the target namespace and the stem of every SOAP
// action; both ports have the address `endpoint`.
std::string ServiceDescription(std::string_view serviceNamespace, std::string_view endpoint);

}  // namespace tolumbra::sandbox
