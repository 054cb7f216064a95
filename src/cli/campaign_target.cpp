#include "cli/campaign_target.h"

#include "contract/settings.h"
#include "platform/exception.h"

namespace tolumbra::cli {

namespace {

std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

campaign::Target TargetOf(const CommandLine& options) {
  const Settings& s = Settings::Instance();
  campaign::Target target;
  target.serviceUrl = options.serviceUrl ? Settings::NormalServiceUrl(*options.serviceUrl) : s.ServiceUrl();
  target.serviceNamespace = options.serviceNamespace.value_or(s.ServiceNamespace());
  target.direct = options.endpoint.has_value();
  if (target.direct)
    target.endpoint = *options.endpoint;
  else
    target.description = options.wsdl.value_or(Settings::DescriptionLocationOf(target.serviceUrl));
  target.service = options.service.value_or(kServiceName);
  target.port = options.port.value_or(kPortName);
  return target;
}

void CheckSameTarget(const CommandLine& options, const campaign::Target& recorded,
                     const std::string& journal) {
  struct Named {
    const std::optional<std::string>& given;
    std::string recorded;
    std::string_view option;
  };
  const Named kNamed[] = {
      {options.serviceUrl, recorded.serviceUrl, "--service-url"},
      {options.endpoint, recorded.direct ? recorded.endpoint : std::string(), "--endpoint"},
      {options.wsdl, recorded.direct ? std::string() : recorded.description, "--wsdl"},
      {options.serviceNamespace, recorded.serviceNamespace, "--namespace"},
      {options.service, recorded.service, "--service"},
      {options.port, recorded.port, "--port"},
  };
  for (const Named& n : kNamed) {
    if (!n.given || WithoutTrailingSlash(*n.given) == WithoutTrailingSlash(n.recorded)) continue;
    const bool address = n.option == "--service-url" || n.option == "--endpoint" ||
                         n.option == "--wsdl";
    const std::string recordedText =
        address ? "sends to " + recorded.Address()
                : "uses " + std::string(n.option.substr(2)) + " " + n.recorded;
    throw Exception("Journal " + journal + " " + recordedText + ", but " + std::string(n.option) +
                    " names " + *n.given +
                    "; nothing was sent ('--retarget URL' moves the campaign on purpose)");
  }
}

campaign::Target Retargeted(const campaign::Target& recorded, const std::string& url,
                            const CommandLine& options) {
  CommandLine moved;
  moved.serviceUrl = url;
  moved.serviceNamespace = options.serviceNamespace.value_or(recorded.serviceNamespace);
  moved.service = options.service.value_or(recorded.service);
  moved.port = options.port.value_or(recorded.port);
  moved.wsdl = options.wsdl;
  moved.endpoint = options.endpoint;
  if (recorded.direct && !options.endpoint && !options.wsdl) moved.endpoint = Settings::EndpointOf(url);
  return TargetOf(moved);
}

void UseTarget(CommandLine& options, const campaign::Target& target) {
  options.serviceUrl = target.serviceUrl;
  options.serviceNamespace = target.serviceNamespace;
  options.endpoint.reset();
  options.wsdl.reset();
  if (target.direct)
    options.endpoint = target.endpoint;
  else
    options.wsdl = target.description;
  options.service = target.service;
  options.port = target.port;
}

}  // namespace tolumbra::cli
