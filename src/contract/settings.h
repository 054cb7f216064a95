#pragma once

#include <string>

namespace tolumbra {

// The two settings of the system: the service URL (scheme, host and optional
// port) and the service namespace URI. Their defaults are build options; tests
// and the sandbox flavour may replace them before the first proxy is made.
// The version of the programs, as the build names it ("1.0.0").
const char* ProgramVersion() noexcept;

class Settings final {
 public:
  static Settings& Instance();

  const std::string& ServiceUrl() const noexcept { return serviceUrl_; }
  const std::string& ServiceNamespace() const noexcept { return serviceNamespace_; }
  void SetServiceUrl(std::string url);
  void SetServiceNamespace(std::string uri);

  // The service URL with path "/soap/v1.asmx" and query "?wsdl".
  std::string DefaultDescriptionLocation() const;
  // The service URL with path "/soap/v1.asmx".
  std::string DefaultEndpoint() const;

 private:
  Settings();
  std::string serviceUrl_;
  std::string serviceNamespace_;
};

}  // namespace tolumbra
