#pragma once

// The tool's command line: `tolumbra [options] OPERATION [NAME=VALUE ...]`.
// Parsing only splits and names; value sources (@FILE, -) and conversions
// come later, so that a usage error never needs to read a file or stdin.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolumbra::cli {

struct NamedValue {
  std::string name;   // as typed
  std::string value;  // as typed: may still be "@FILE", "@@..." or "-"
};

struct CommandLine {
  bool help = false;
  bool version = false;
  bool json = false;
  bool dump = false;
  bool ignoreInvalidCerts = false;
  std::optional<std::string> wsdl;
  std::optional<std::string> endpoint;
  std::optional<std::string> service;
  std::optional<std::string> port;
  std::optional<std::string> serviceUrl;
  std::optional<std::string> serviceNamespace;
  std::optional<std::string> httpUser;
  std::optional<std::string> httpPasswordFile;
  std::optional<std::string> proxy;
  std::optional<std::string> proxyBypass;
  std::optional<std::string> timeout;
  std::optional<std::string> maxSize;
  std::string operation;  // as typed; empty when none was given
  std::vector<NamedValue> params;
};

// One option of the table that both the parser and --help read.
struct OptionSpec {
  std::string_view name;       // "--wsdl"
  std::string_view valueName;  // "LOCATION"; empty for a flag
  std::string_view help;
  std::variant<bool CommandLine::*, std::optional<std::string> CommandLine::*> target;
  bool valueFromSource;  // the value may be given as @FILE or -
};

std::span<const OptionSpec> OptionTable();

// `args` without the program name. Options may stand anywhere before "--";
// "--name=value" and "--name value" are both accepted. Throws UsageError.
CommandLine ParseCommandLine(std::span<const std::string> args);

}  // namespace tolumbra::cli
