#pragma once

#include <memory>
#include <string>

#include "contract/contract.h"
#include "service/service_options.h"

namespace tolumbra {

class THTTPRIO;

// The one way to obtain a callable v1Soap. Description mode (useWSDL true):
// the proxy reads the service description from `address` (default: the
// service's "/soap/v1.asmx?wsdl"); direct mode: it posts to `address`
// (default: the service's "/soap/v1.asmx"). A supplied proxy is configured
// instead of a new one. No network traffic happens here.
std::shared_ptr<v1Soap> CreateServiceProxy(bool useWSDL, const std::string& address = {},
                                           std::shared_ptr<THTTPRIO> remote = nullptr);

// A new proxy set up from `options`: direct mode when it names an endpoint,
// description mode otherwise; its transport and its description loader take
// the same limits, proxy, credentials and TLS settings. No network traffic
// happens here. Whether a failed call's request left is told by the error it
// throws (Exception::RequestSent).
std::shared_ptr<v1Soap> CreateServiceProxy(const ServiceOptions& options);

}  // namespace tolumbra
