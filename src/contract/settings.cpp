#include "contract/settings.h"

#include "contract/settings_defaults.h"

namespace tolumbra {

const char* ProgramVersion() noexcept { return kProgramVersion; }

std::string VersionText(std::string_view program) {
  const Settings& settings = Settings::Instance();
  std::string text(program);
  text.append(" ").append(kProgramVersion);
  text.append("\nservice URL: ").append(settings.ServiceUrl());
  text.append("\nservice namespace: ").append(settings.ServiceNamespace()).append("\n");
  return text;
}

Settings& Settings::Instance() {
  static Settings settings;
  return settings;
}

Settings::Settings()
    : serviceUrl_(kDefaultServiceUrl), serviceNamespace_(kDefaultServiceNamespace) {}

std::string Settings::NormalServiceUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void Settings::SetServiceUrl(std::string url) { serviceUrl_ = NormalServiceUrl(std::move(url)); }

void Settings::SetServiceNamespace(std::string uri) { serviceNamespace_ = std::move(uri); }

std::string Settings::DefaultDescriptionLocation() const { return DefaultEndpoint() + kDescriptionQuery; }

std::string Settings::DefaultEndpoint() const { return serviceUrl_ + kServicePath; }

std::string Settings::EndpointOf(std::string serviceUrl) {
  return NormalServiceUrl(std::move(serviceUrl)) + kServicePath;
}

std::string Settings::DescriptionLocationOf(std::string serviceUrl) {
  return EndpointOf(std::move(serviceUrl)) + kDescriptionQuery;
}

}  // namespace tolumbra
