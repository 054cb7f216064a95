#pragma once

// What the description at a run's target says of its operations, for a
// program that lists them.

#include <string>
#include <vector>

#include "service/service_options.h"

namespace tolumbra {

struct DescribedParameter {
  std::string name;
  std::string type;  // as the description writes it ("s:string"); may be empty
};

struct DescribedOperation {
  std::string name;
  std::vector<DescribedParameter> parameters;  // of its input
};

struct ServiceDescription {
  std::string service, port;  // as chosen
  std::vector<DescribedOperation> operations;  // of the port's binding, in order
};

// Fetches the description as a call in description mode would (`options`'
// location, service, port, limits, proxy, credentials and TLS) and outlines
// its operations. Fails as the loading would, and with the general error
// when the service and port name no binding. `options` in direct mode is
// refused with Exception: no description is read there.
ServiceDescription DescribeService(const ServiceOptions& options);

}  // namespace tolumbra
