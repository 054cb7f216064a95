#pragma once

// Documents of the service for wire tests: a small description whose v1Soap
// port points at a given endpoint, answer envelopes and faults.

#include <string>
#include <string_view>

namespace tolumbra::testing {

inline constexpr std::string_view kServiceNamespace = "http://api.tolumbra.com/webservices/";

// A WSDL description with service "v1", port "v1Soap" (SOAP 1.1 address
// `endpoint`) and port "v1Soap12" (SOAP 1.2, never read), and a binding
// operation for each of the twelve operations with soapAction
// namespace + operation name.
std::string ServiceDescription(std::string_view endpoint,
                               std::string_view targetNamespace = kServiceNamespace);

// <OPResponse xmlns=NS><OPResult>resultXml</OPResult><status>..</status>
// <statusmessage>..</statusmessage></OPResponse> inside a SOAP 1.1 envelope.
// `statusText` is written as given (escape it yourself if needed).
std::string ResponseEnvelope(std::string_view operation, std::string_view resultXml, int status,
                             std::string_view statusText,
                             std::string_view ns = kServiceNamespace);

// A SOAP 1.1 Fault with faultcode and faultstring.
std::string FaultEnvelope(std::string_view faultCode, std::string_view faultString);

// The element `name` of the first request document in `body` (its text
// content, or its inner markup), "" when absent. For checking requests.
std::string ElementText(std::string_view body, std::string_view name);

}  // namespace tolumbra::testing
