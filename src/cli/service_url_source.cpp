/*
 * Settles which service address a run uses and puts it into text. TakeServiceUrlFromEnvironment
 * has to run first, because it sets both the address and the flag from which the other functions
 * name the source.
 */
#include "cli/service_url_source.h"

#include "cli/printable_text.h"
#include "contract/settings.h"

namespace tolumbra::cli {

void TakeServiceUrlFromEnvironment(CommandLine& cl, const Environment& env) {
  if (cl.serviceUrl) return;
  auto it = env.find(kServiceUrlVariable);
  if (it == env.end() || it->second.empty()) return;
  cl.serviceUrl = it->second;
  cl.serviceUrlFromEnvironment = true;
}

// A run on the build's setting gets "--service-url" as well, the option that would change it.
std::string_view ServiceUrlSourceName(const CommandLine& cl) {
  return cl.serviceUrlFromEnvironment ? kServiceUrlVariable : "--service-url";
}

std::string ServiceUrlInEffect(const CommandLine& cl) {
  if (!cl.serviceUrl) return "service URL: " + Settings::Instance().ServiceUrl() + " (the build's)";
  SecretMask mask;
  mask.AddAddress(*cl.serviceUrl);
  // Masked before it is escaped: PrintableText would write a tab inside a password as "\t", and
  // the mask would no longer match it.
  return "service URL: " + PrintableText(mask.Apply(*cl.serviceUrl)) + " (from " +
         std::string(ServiceUrlSourceName(cl)) + ")";
}

std::string ToolVersionText(const CommandLine& cl) {
  std::string text = "tolumbra ";
  text.append(ProgramVersion()).append("\n").append(ServiceUrlInEffect(cl)).append("\n");
  text.append("service namespace: ")
      .append(cl.serviceNamespace ? PrintableText(*cl.serviceNamespace)
                                  : Settings::Instance().ServiceNamespace());
  return text.append("\n");
}

}  // namespace tolumbra::cli
