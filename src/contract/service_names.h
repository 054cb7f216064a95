#pragma once

// Where the service is and what its description calls it: the names the
// client looks up in the description and the sandbox writes into it, and the
// path both the client and the sandbox use for the endpoint.

namespace tolumbra {

// The description's service and its SOAP 1.1 port.
inline constexpr char kServiceName[] = "v1";
inline constexpr char kPortName[] = "v1Soap";
// The SOAP 1.2 port the description also names; the client never takes it.
inline constexpr char kSoap12PortName[] = "v1Soap12";

// The endpoint's path on the service URL; the description is at the same
// path with kDescriptionQuery.
inline constexpr char kServicePath[] = "/soap/v1.asmx";
inline constexpr char kDescriptionQuery[] = "?wsdl";

}  // namespace tolumbra
