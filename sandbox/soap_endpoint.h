#pragma once

// The sandbox's SOAP 1.1 endpoint without the HTTP around it: reads one
// request document, carries out the operation on the state and writes the
// document/literal answer, or a SOAP Fault for a request it cannot read.

#include <string>
#include <string_view>

#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

inline constexpr std::string_view kSoapContentType = "text/xml; charset=utf-8";

struct SoapAnswer {
  int httpStatus = 200;  // 200 for an answer, 500 for a Fault
  std::string body;
};

class SoapEndpoint final {
 public:
  SoapEndpoint(SandboxState& state, std::string serviceNamespace);

  // Never throws: whatever goes wrong becomes a Fault.
  SoapAnswer Answer(std::string_view request, std::string_view soapAction) const noexcept;

 private:
  SandboxState& state_;
  std::string serviceNamespace_;
};

// A SOAP 1.1 Fault document; faultCode is e.g. "soap:Client".
std::string FaultDocument(std::string_view faultCode, std::string_view faultString);

}  // namespace tolumbra::sandbox
