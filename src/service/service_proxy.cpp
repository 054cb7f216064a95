#include "service/service_proxy.h"

#include "contract/settings.h"
#include "invoke/http_rio.h"
#include "platform/exception.h"

namespace tolumbra {

std::shared_ptr<v1Soap> CreateServiceProxy(bool useWSDL, const std::string& address,
                                           std::shared_ptr<THTTPRIO> remote) {
  std::shared_ptr<v1Soap> result;
  std::string addr = address;
  if (addr.empty())
    addr = useWSDL ? Settings::Instance().DefaultDescriptionLocation()
                   : Settings::Instance().DefaultEndpoint();

  // A proxy made here lives by its v1Soap references alone: if the query
  // fails, `rio` is its only holder and it ends with this function. A
  // supplied proxy stays with its caller.
  std::shared_ptr<THTTPRIO> rio = remote ? std::move(remote) : std::make_shared<THTTPRIO>();
  result = rio->QueryInterface(v1Soap::kId);
  if (!result) throw Exception("Interface not supported");

  if (useWSDL) {
    rio->SetWSDLLocation(addr);
    rio->SetService("v1");
    rio->SetPort("v1Soap");
    rio->HTTPWebNode().UseUTF8InHeader = true;
  } else {
    rio->SetURL(addr);
  }
  return result;
}

bool RequestMayHaveArrived(THTTPRIO& rio) { return rio.HTTPWebNode().RequestSent(); }

}  // namespace tolumbra

namespace tolumbra {

std::shared_ptr<v1Soap> CreateServiceProxy(const ServiceOptions& options) {
  return CreateServiceProxy(!options.DirectMode(), options.DirectMode() ? options.endpoint : options.wsdlLocation);
}

}  // namespace tolumbra
