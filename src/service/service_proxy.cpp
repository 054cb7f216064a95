#include "service/service_proxy.h"

#include "contract/settings.h"
#include "invoke/http_rio.h"
#include "service/service_description.h"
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
    rio->SetService(kServiceName);
    rio->SetPort(kPortName);
    rio->HTTPWebNode().UseUTF8InHeader = true;
  } else {
    rio->SetURL(addr);
  }
  return result;
}

namespace {

TransportSettings TransportSettingsOf(const ServiceOptions& options) {
  TransportSettings settings;
  settings.limits = options.limits;
  settings.proxy = options.proxy;
  settings.proxyBypass = options.proxyBypass;
  settings.userName = options.userName;
  settings.password = options.password;
  settings.caFile = options.caFile;
  settings.ignoreInvalidCerts = options.ignoreInvalidCerts;
  settings.onExchange = options.onExchange;
  return settings;
}


// The proxy `options` choose, and its v1Soap reference.
std::shared_ptr<THTTPRIO> ConfiguredProxy(const ServiceOptions& options,
                                          std::shared_ptr<v1Soap>& soap) {
  // A service URL of the run stands for the build's in the default location.
  std::string address = options.DirectMode() ? options.endpoint : options.wsdlLocation;
  if (address.empty() && !options.serviceUrl.empty())
    address = Settings::DescriptionLocationOf(options.serviceUrl);
  auto rio = std::make_shared<THTTPRIO>();
  // Before binding, which takes the interface's action from it.
  rio->SetServiceNamespace(options.serviceNamespace);
  soap = CreateServiceProxy(!options.DirectMode(), address, rio);
  if (options.service) rio->SetService(*options.service);
  if (options.port) rio->SetPort(*options.port);
  rio->ConfigureTransports(TransportSettingsOf(options));
  rio->OnBeforeExecute = options.onRequest;
  rio->OnAfterExecute = options.onResponse;
  return rio;
}

}  // namespace

std::shared_ptr<v1Soap> CreateServiceProxy(const ServiceOptions& options) {
  std::shared_ptr<v1Soap> soap;
  ConfiguredProxy(options, soap);
  return soap;
}

ServiceDescription DescribeService(const ServiceOptions& options) {
  if (options.DirectMode()) throw Exception("A direct endpoint has no service description to read");
  std::shared_ptr<v1Soap> soap;
  const auto rio = ConfiguredProxy(options, soap);
  ServiceDescription description;
  for (OperationOutline& outline : rio->DescribeOperations()) {
    DescribedOperation& op = description.operations.emplace_back();
    op.name = std::move(outline.name);
    for (OperationParameter& p : outline.parameters)
      op.parameters.push_back({std::move(p.name), std::move(p.type)});
  }
  description.service = rio->Service();
  description.port = rio->Port();
  return description;
}

}  // namespace tolumbra
