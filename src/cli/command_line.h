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

#include "cli/usage_error.h"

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
  bool failStatus = false;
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
  std::optional<std::string> caFile;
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
// The option named `name` ("-h" is "--help"), or null.
const OptionSpec* FindOption(std::string_view name);

// `args` without the program name. Options may stand anywhere before "--";
// "--name=value" and "--name value" are both accepted. Throws UsageError.
CommandLine ParseCommandLine(std::span<const std::string> args);

// Sets the option `name` of `line` (a flag, or a value given inline after "="
// or as the next argument, which advances `i`). A value may be a secret: it
// never goes into a message. Throws UsageError.
template <typename Line>
void SetOption(Line& line,
               const std::variant<bool Line::*, std::optional<std::string> Line::*>& target,
               std::string_view name, std::optional<std::string> inlineValue,
               std::span<const std::string> args, size_t& i) {
  if (auto flag = std::get_if<bool Line::*>(&target)) {
    if (inlineValue) throw UsageError("option '" + std::string(name) + "' takes no value");
    line.*(*flag) = true;
    return;
  }
  auto member = std::get<std::optional<std::string> Line::*>(target);
  if (!inlineValue) {
    if (i + 1 >= args.size()) throw UsageError("option '" + std::string(name) + "' needs a value");
    inlineValue = args[++i];
  }
  if ((line.*member).has_value())
    throw UsageError("option '" + std::string(name) + "' given more than once");
  line.*member = std::move(*inlineValue);
}

}  // namespace tolumbra::cli
