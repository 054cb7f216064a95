#include "cli/command_line.h"

#include "cli/usage_error.h"

namespace tolumbra::cli {

namespace {

using C = CommandLine;

constexpr OptionSpec kOptions[] = {
    {"--help", "", "show this help and exit", &C::help, false},
    {"--version", "", "show the version, service URL and namespace of this build and exit",
     &C::version, false},
    {"--wsdl", "LOCATION",
     "read the service description from LOCATION (URL or file) instead of the "
     "default description location",
     &C::wsdl, true},
    {"--endpoint", "URL", "direct mode: post to URL without reading a description", &C::endpoint,
     true},
    {"--service", "NAME", "the description's service name (default v1)", &C::service, true},
    {"--port", "NAME", "the description's port name (default v1Soap)", &C::port, true},
    {"--service-url", "URL",
     "service URL for this run; the default description location and endpoint follow it",
     &C::serviceUrl, true},
    {"--namespace", "URI", "service namespace URI for this run", &C::serviceNamespace, true},
    {"--http-user", "USER", "user name for HTTP authentication", &C::httpUser, true},
    {"--http-password-file", "FILE",
     "read the HTTP authentication password from FILE (one trailing line break removed)",
     &C::httpPasswordFile, false},
    {"--proxy", "LIST", "proxy server to use instead of the system's configuration", &C::proxy,
     true},
    {"--proxy-bypass", "LIST", "addresses reached without the proxy", &C::proxyBypass, true},
    {"--ca-file", "FILE",
     "trust the certificate authorities in the PEM file FILE instead of the system's", &C::caFile,
     false},
    {"--ignore-invalid-certs", "",
     "accept a server certificate whose host name or validity period does not match",
     &C::ignoreInvalidCerts, false},
    {"--timeout", "SECONDS",
     "time limit for connecting, for a stall in sending or receiving, and for each whole exchange",
     &C::timeout, true},
    {"--max-size", "BYTES",
     "largest answer or description accepted (default 67108864, that is 64 MiB)", &C::maxSize,
     true},
    {"--json", "", "print one JSON object instead of lines", &C::json, false},
    {"--fail-status", "",
     "exit with status 4 when the call returned but the service's status is not 0",
     &C::failStatus, false},
    {"--dump", "",
     "write the request and response documents to standard error (secrets masked)", &C::dump,
     false},
};

}  // namespace

const OptionSpec* FindOption(std::string_view name) {
  for (const auto& o : kOptions)
    if (o.name == name) return &o;
  if (name == "-h") return &kOptions[0];
  return nullptr;
}

std::span<const OptionSpec> OptionTable() { return kOptions; }

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine cl;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool looksLikeOption = arg.size() > 1 && arg[0] == '-' && arg != "-";
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && looksLikeOption) {
      std::string_view name = arg;
      std::optional<std::string> inlineValue;
      // A value after "=" may be a secret: it never goes into a message.
      if (auto eq = name.find('='); eq != std::string_view::npos) {
        inlineValue = std::string(name.substr(eq + 1));
        name = name.substr(0, eq);
      }
      const OptionSpec* option = FindOption(name);
      if (!option) throw UsageError("unknown option '" + std::string(name) + "'");
      SetOption(cl, option->target, name, std::move(inlineValue), args, i);
      continue;
    }
    if (cl.operation.empty()) {
      if (arg.empty()) throw UsageError("empty operation name");
      cl.operation = arg;
      continue;
    }
    // The text itself is not quoted: a mistyped argument may be a bare secret.
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("argument " + std::to_string(i + 1) + " is not NAME=VALUE");
    cl.params.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
  }
  return cl;
}

}  // namespace tolumbra::cli
