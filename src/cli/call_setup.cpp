#include "cli/call_setup.h"

#include <chrono>

#include "cli/exchange_dump.h"
#include "service/service_proxy.h"

namespace tolumbra::cli {

ServiceOptions ServiceOptionsOf(const Invocation& inv, std::ostream& err, const SecretMask& mask) {
  const CommandLine& cl = inv.options;
  ServiceOptions options;
  options.serviceUrl = cl.serviceUrl.value_or("");
  options.serviceNamespace = cl.serviceNamespace.value_or("");
  options.wsdlLocation = cl.wsdl.value_or("");
  options.endpoint = cl.endpoint.value_or("");
  options.service = cl.service;
  options.port = cl.port;
  if (inv.timeout > std::chrono::milliseconds::zero()) options.limits.SetAllTimeouts(inv.timeout);
  options.limits.maxResponseSize = inv.maxSize;
  options.proxy = cl.proxy.value_or("");
  options.proxyBypass = cl.proxyBypass.value_or("");
  options.userName = cl.httpUser.value_or("");
  options.password = inv.httpPassword.value_or("");
  options.caFile = cl.caFile.value_or("");
  options.ignoreInvalidCerts = cl.ignoreInvalidCerts;
  if (cl.dump || cl.dumpFile) {
    // Every exchange, the description's included, written whole. The
    // answers are masked too, since a service may echo the secrets; their
    // values are printed unmasked on standard output, so nothing is lost.
    auto sink = cl.dumpFile ? std::make_shared<DumpSink>(*cl.dumpFile) : std::make_shared<DumpSink>(err);
    const std::string label = inv.op ? std::string(inv.op->name) : std::string();
    options.onExchange = [sink, label, &mask, pretty = cl.dumpPretty](const ServiceExchange& x) {
      sink->Write(DumpExchange(x, x.method == "GET" ? "description" : label, mask, pretty));
    };
  }
  return options;
}

std::shared_ptr<v1Soap> MakeProxy(const Invocation& inv, std::ostream& err, const SecretMask& mask) {
  return CreateServiceProxy(ServiceOptionsOf(inv, err, mask));
}

}  // namespace tolumbra::cli
