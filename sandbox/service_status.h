#pragma once

// The sandbox's text for each of the service's status codes.

#include <span>
#include <string_view>

#include "contract/service_status.h"

namespace tolumbra::sandbox {

struct ServiceStatusInfo {
  ServiceStatus status;
  std::string_view text;
};

// Every code with its text, in code order.
std::span<const ServiceStatusInfo> ServiceStatuses();
std::string_view StatusText(ServiceStatus status);

}  // namespace tolumbra::sandbox
