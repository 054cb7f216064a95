#pragma once

// The tool's command line: `tolumbra [options] OPERATION [NAME=VALUE ...]`
// or `tolumbra [options] campaign COMMAND JOURNAL ...` or
// `tolumbra [options] operations`, read by CLI11 from
// one set of definitions that also makes the help. Parsing only splits,
// names and checks the options' own values; value sources (@FILE, -) and
// the operation's arguments are read later, so that a usage error never
// needs to read a file or stdin.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/campaign_line.h"
#include "cli/usage_error.h"

namespace tolumbra::cli {

struct NamedValue {
  std::string name;   // as typed
  std::string value;  // as typed: may still be "@FILE", "@@..." or "-"
};

// The tool's options: numbers as read by the parser, the others as typed.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool json = false;
  bool dump = false;        // --dump: every exchange to standard error
  bool dumpPretty = false;  // --dump=pretty: its XML indented
  bool failStatus = false;
  bool ignoreInvalidCerts = false;
  std::optional<std::string> wsdl;
  std::optional<std::string> endpoint;
  std::optional<std::string> service;
  std::optional<std::string> port;
  std::optional<std::string> serviceUrl;
  bool serviceUrlFromEnvironment = false;  // serviceUrl came from TOLUMBRA_SERVICE_URL
  std::optional<std::string> serviceNamespace;
  std::optional<std::string> httpUser;
  std::optional<std::string> httpPasswordFile;
  std::optional<std::string> proxy;
  std::optional<std::string> proxyBypass;
  std::optional<std::string> caFile;
  std::optional<std::chrono::seconds> timeout;
  std::optional<int64_t> maxSize;  // bytes
  std::optional<std::string> dumpFile;  // a campaign's --dump FILE
  std::string operation;  // as typed; empty when none was given
  std::vector<NamedValue> params;
  size_t optionsGiven = 0;  // how many of the options above the line named
};

// The value options whose value may be given as @FILE or -, so that they are
// read once the line is known to be right.
struct SourcedOption {
  std::string_view name;
  std::optional<std::string> CommandLine::*value;
};
std::span<const SourcedOption> SourcedOptions();

// A whole line: the tool's options, and the campaign's part when the line
// asks for a campaign.
struct ToolLine {
  CommandLine options;
  bool operations = false;  // `tolumbra [options] operations`
  std::optional<CampaignLine> campaign;
};

// `args` without the program name. Options may stand anywhere before "--";
// "--name=value" and "--name value" are both accepted. Throws UsageError,
// marked as a campaign's when the line asks for one.
ToolLine ParseToolLine(std::span<const std::string> args);

// The line of a single call (a campaign's line is refused).
CommandLine ParseCommandLine(std::span<const std::string> args);

// A campaign command's options as its subcommand binds them, in the order
// of its help.
struct CampaignOptionName {
  std::string name;  // "--batch"
  bool takesValue;
};
std::vector<CampaignOptionName> CampaignOptionsOf(CampaignCommand command);

// One command of the line and the options the parser defines for it: ""
// for the tool itself, "operations", "campaign", "campaign start", ...
// (a command also takes the options of those above it).
struct CommandOptions {
  struct Option {
    std::string name;       // "--batch"
    std::string valueName;  // "N"; empty for a flag
  };
  std::string command;
  std::vector<Option> options;
};
std::vector<CommandOptions> DefinedCommands();
// The tool's own options (those before or after OPERATION or "campaign"),
// long names with their dashes, in the order of the help.
std::vector<std::string> ToolOptionNames();

// `tolumbra --help` and `tolumbra campaign --help`, made from the parser's
// definitions.
std::string HelpText();
std::string CampaignHelp();

}  // namespace tolumbra::cli
