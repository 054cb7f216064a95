#include "campaign/target.h"

#include <string_view>

#include "contract/settings.h"
#include "platform/exception.h"

namespace tolumbra::campaign {

namespace {

std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Target TargetOf(const TargetChoice& choice) {
  const Settings& s = Settings::Instance();
  Target target;
  target.serviceUrl =
      choice.serviceUrl ? Settings::NormalServiceUrl(*choice.serviceUrl) : s.ServiceUrl();
  target.serviceNamespace = choice.serviceNamespace.value_or(s.ServiceNamespace());
  target.direct = choice.endpoint.has_value();
  if (target.direct)
    target.endpoint = *choice.endpoint;
  else
    target.description = choice.wsdl.value_or(Settings::DescriptionLocationOf(target.serviceUrl));
  target.service = choice.service.value_or(kServiceName);
  target.port = choice.port.value_or(kPortName);
  return target;
}

void CheckSameTarget(const TargetChoice& choice, const Target& recorded,
                     const std::string& journal) {
  struct Named {
    const std::optional<std::string>& given;
    std::string recorded;
    std::string_view option;
    bool address;
  };
  const Named kNamed[] = {
      {choice.serviceUrl, recorded.serviceUrl, "--service-url", true},
      {choice.endpoint, recorded.direct ? recorded.endpoint : std::string(), "--endpoint", true},
      {choice.wsdl, recorded.direct ? std::string() : recorded.description, "--wsdl", true},
      {choice.serviceNamespace, recorded.serviceNamespace, "--namespace", false},
      {choice.service, recorded.service, "--service", false},
      {choice.port, recorded.port, "--port", false},
  };
  for (const Named& n : kNamed) {
    if (!n.given || WithoutTrailingSlash(*n.given) == WithoutTrailingSlash(n.recorded)) continue;
    const std::string recordedText =
        n.address ? "sends to " + recorded.Address()
                  : "uses " + std::string(n.option.substr(2)) + " " + n.recorded;
    throw Exception("Journal " + journal + " " + recordedText + ", but " + std::string(n.option) +
                    " names " + *n.given +
                    "; nothing was sent ('--retarget URL' moves the campaign on purpose)");
  }
}

Target Retargeted(const Target& recorded, const std::string& url, const TargetChoice& choice) {
  TargetChoice moved;
  moved.serviceUrl = url;
  moved.serviceNamespace = choice.serviceNamespace.value_or(recorded.serviceNamespace);
  moved.service = choice.service.value_or(recorded.service);
  moved.port = choice.port.value_or(recorded.port);
  moved.wsdl = choice.wsdl;
  moved.endpoint = choice.endpoint;
  if (recorded.direct && !choice.endpoint && !choice.wsdl) moved.endpoint = Settings::EndpointOf(url);
  return TargetOf(moved);
}

ServiceOptions ServiceOptionsFor(const Target& target, ServiceOptions connection) {
  connection.serviceUrl = target.serviceUrl;
  connection.serviceNamespace = target.serviceNamespace;
  connection.endpoint = target.direct ? target.endpoint : std::string();
  connection.wsdlLocation = target.direct ? std::string() : target.description;
  connection.service = target.service;
  connection.port = target.port;
  return connection;
}

}  // namespace tolumbra::campaign
