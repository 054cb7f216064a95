// Stands in for the service connection until that library is built.

#include "platform/exception.h"
#include "service/service_proxy.h"

namespace tolumbra {

std::shared_ptr<v1Soap> CreateServiceProxy(bool, const std::string&, std::shared_ptr<THTTPRIO>) {
  throw Exception("The service connection is not available in this build");
}

}  // namespace tolumbra
