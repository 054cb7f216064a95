#pragma once

// Small helpers shared by the description tests: a scratch folder, files in
// it, and descriptions written from their interesting parts.

#include <functional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "wsdl/wsdl_items.h"

namespace tolumbra::testing {

// The general error a description that cannot be loaded fails with.
std::string LoadError(std::string_view location, std::string_view inner);

// What `work` fails with: "" when it succeeds, else the message of the
// system's error; a transport error that escaped unwrapped reads
// "wrong kind: ..." so a comparison shows it.
std::string FailureOf(const std::function<void()>& work);

// Points `items` at `location` with service "v1" and port "v1Soap", as the
// factory does, and bounds the loader's fetch.
void Prepare(TWSDLItems& items, const std::string& location, int timeLimitMs = 10000);

// The namespaces every test description declares on its root.
inline constexpr std::string_view kTestNamespace = "http://api.tolumbra.com/webservices/";

// <definitions> in the WSDL namespace with the prefixes wsdl, soap, soap12,
// http and tns (= targetNamespace kTestNamespace) declared, around `body`.
std::string Definitions(std::string_view body, std::string_view extraRootAttributes = {});

// Service "v1" with port "v1Soap" at `endpoint`, bound to binding "v1Soap"
// whose operation `operation` has `operationChildren` inside.
std::string SimpleDescription(std::string_view endpoint, std::string_view operation = "GetStatusByApikey",
                              std::string_view operationChildren =
                                  R"(<soap:operation soapAction="urn:action" style="document"/>)"
                                  R"(<wsdl:input><soap:body use="literal"/></wsdl:input>)");

// The realistic description of the whole service, as the service publishes it.
std::string DataPath(std::string_view name);
std::string ReadDataFile(std::string_view name);

// The realistic description with its SOAP 1.1 address replaced by `endpoint`.
std::string V1DescriptionWithEndpoint(std::string_view endpoint);

}  // namespace tolumbra::testing
