#pragma once

#include <memory>
#include <string>

#include "contract/contract.h"

namespace tolumbra {

class THTTPRIO;

// The one way to obtain a callable v1Soap. Description mode (useWSDL true):
// the proxy reads the service description from `address` (default: the
// service's "/soap/v1.asmx?wsdl"); direct mode: it posts to `address`
// (default: the service's "/soap/v1.asmx"). A supplied proxy is configured
// instead of a new one. No network traffic happens here.
std::shared_ptr<v1Soap> CreateServiceProxy(bool useWSDL, const std::string& address = {},
                                           std::shared_ptr<THTTPRIO> remote = nullptr);

// Whether any byte of the last call's request left on `rio`'s transport: a
// call that failed after that may have reached the service. Cleared when a
// call starts, so a failure before the POST says false.
bool RequestMayHaveArrived(THTTPRIO& rio);

}  // namespace tolumbra
