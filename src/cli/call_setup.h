#pragma once

// What a run of the tool settles before a call, shared by the single call and
// the campaign commands: the checked options, the secrets read the one way
// the tool reads them, and proxies configured from them.

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/call_arguments.h"
#include "cli/command_line.h"
#include "cli/secret_mask.h"
#include "cli/tolumbra_cli.h"
#include "contract/contract.h"

namespace tolumbra {
class THTTPRIO;
}

namespace tolumbra::cli {

// Everything a call needs, read and checked before anything goes on the wire.
struct Invocation {
  const OperationInfo* op = nullptr;
  std::vector<ArgumentValue> args;
  CommandLine options;  // option values resolved
  std::optional<std::string> httpPassword;
  int timeoutMs = 0;
  size_t maxSize = 0;  // 0: the transports' own limit
};

// Checks the options and the arguments of cl.operation, resolves @FILE and -
// values, takes secrets from the environment when not given, and adds every
// secret to `mask`; `prompt`, when given, asks at a terminal for a value given
// as "-". Throws UsageError.
Invocation Prepare(CommandLine cl, std::istream& in, const Environment& env, SecretMask& mask,
                   TerminalPrompt prompt = {});

// As Prepare, for the operation `op` (cl.operation is not read).
Invocation PrepareOperation(const OperationInfo& op, CommandLine cl, std::istream& in,
                            const Environment& env, SecretMask& mask, TerminalPrompt prompt = {});

// A new proxy set up from the invocation's options (service, port, transport,
// description loader, and with --dump the documents written to `err`). The
// settings of --service-url and --namespace must be in force.
std::shared_ptr<v1Soap> MakeProxy(const Invocation& inv, std::shared_ptr<THTTPRIO>& rio,
                                  std::ostream& err, const SecretMask& mask);

// The settings are process-wide; a run changes them for its own duration only.
class SettingsOverride final {
 public:
  SettingsOverride(const std::optional<std::string>& url, const std::optional<std::string>& ns);
  ~SettingsOverride();
  SettingsOverride(const SettingsOverride&) = delete;
  SettingsOverride& operator=(const SettingsOverride&) = delete;

 private:
  std::string url_, ns_;
};

}  // namespace tolumbra::cli
