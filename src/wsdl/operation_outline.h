#pragma once

// What a description says its operations take: for the chosen service and
// port, the operations of the port's binding, each with the parameters of
// its input message.

#include <string>
#include <vector>

#include "wsdl/wsdl_items.h"

namespace tolumbra {

struct OperationParameter {
  std::string name;
  std::string type;  // as written, prefix included; empty when none is named
};

struct OperationOutline {
  std::string name;
  // The elements of the sequence of each input part's element (document
  // style), or the part itself where it names a type (rpc style).
  std::vector<OperationParameter> parameters;
};

// Loads the description if it is not loaded. Fails with "Interface not
// supported" when its root is not a WSDL definitions element, and with the
// general error "No binding for Service/Port '%s'/'%s' in WSDL '%s'" when the
// chosen service and port name no binding.
std::vector<OperationOutline> LookupOperations(TWSDLItems& items);

}  // namespace tolumbra
