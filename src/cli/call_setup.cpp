#include "cli/call_setup.h"

#include <chrono>

#include "cli/printable_text.h"
#include "platform/utf.h"
#include "service/service_proxy.h"

namespace tolumbra::cli {

namespace {

// A document for the terminal: its lines kept, other controls escaped.
std::string DumpText(std::string_view document) {
  std::string out;
  for (size_t at = 0; at <= document.size();) {
    size_t end = document.find('\n', at);
    if (end == std::string_view::npos) end = document.size();
    out += PrintableText(document.substr(at, end - at));
    if (end < document.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace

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
  if (cl.dump) {
    // The request holds the secrets. The response is masked too, since a
    // service may echo them; its values are printed unmasked on standard
    // output, so nothing of the data is lost by that.
    options.onRequest = [&err, &mask](std::string_view method, std::u16string& request) {
      err << "--- request " << method << " ---\n"
          << DumpText(mask.ApplyToDocument(Utf16ToUtf8(request))) << '\n';
    };
    options.onResponse = [&err, &mask](std::string_view method, std::string& response) {
      err << "--- response " << method << " ---\n"
          << DumpText(mask.ApplyToDocument(response)) << '\n';
    };
  }
  return options;
}

std::shared_ptr<v1Soap> MakeProxy(const Invocation& inv, std::ostream& err, const SecretMask& mask) {
  return CreateServiceProxy(ServiceOptionsOf(inv, err, mask));
}

}  // namespace tolumbra::cli
