#pragma once

#include <string>
#include <string_view>

#include "contract/service_names.h"

namespace tolumbra {

// The version of the programs, as the build names it ("1.0.0").
const char* ProgramVersion() noexcept;

// The two settings of the system: the service URL (scheme, host and optional
// port) and the service namespace URI, as the build sets them. Tests may
// replace them before the first proxy is made; a program never changes them
// while it runs (a run's own addresses travel in its ServiceOptions).
class Settings final {
 public:
  static Settings& Instance();

  const std::string& ServiceUrl() const noexcept { return serviceUrl_; }
  const std::string& ServiceNamespace() const noexcept { return serviceNamespace_; }
  void SetServiceUrl(std::string url);
  void SetServiceNamespace(std::string uri);

  // The service URL with path kServicePath and query kDescriptionQuery.
  std::string DefaultDescriptionLocation() const;
  // The service URL with path kServicePath.
  std::string DefaultEndpoint() const;

  // A service URL as the settings keep it: trailing '/' dropped.
  static std::string NormalServiceUrl(std::string serviceUrl);
  // The same addresses for another service URL.
  static std::string EndpointOf(std::string serviceUrl);
  static std::string DescriptionLocationOf(std::string serviceUrl);

 private:
  Settings();
  std::string serviceUrl_;
  std::string serviceNamespace_;
};

// What --version prints for a program of the client: its name and version,
// and the service URL and namespace in force, one per line.
std::string VersionText(std::string_view program);

}  // namespace tolumbra
