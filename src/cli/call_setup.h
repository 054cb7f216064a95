#pragma once

// What a run of the tool settles before a call, shared by the single call and
// the campaign commands: the checked options, the secrets read the one way
// the tool reads them, and proxies configured from them.

#include <chrono>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/call_arguments.h"
#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/secret_mask.h"
#include "cli/value_reader.h"
#include "contract/contract.h"
#include "service/service_options.h"

namespace tolumbra::cli {

// Everything a call needs, read and checked before anything goes on the wire.
struct Invocation {
  const OperationInfo* op = nullptr;
  std::vector<ArgumentValue> args;
  CommandLine options;  // option values resolved
  std::optional<std::string> httpPassword;
  std::chrono::milliseconds timeout{0};  // 0: the transports' own limits
  size_t maxSize = 0;  // 0: the transports' own limit
};

// Checks the options and the arguments of cl.operation, resolves @FILE and -
// values, takes secrets from the environment when not given, and adds every
// secret to `mask`; `prompt`, when given, asks at a terminal for a value given
// as "-". Throws UsageError.
Invocation Prepare(CommandLine cl, std::istream& in, const Environment& env, SecretMask& mask,
                   TerminalPrompt prompt = {});

// An address option's value takes the transport's own check, as a usage
// error, so that a wrong address is refused before anything goes on the
// wire; `hostAndPortOnly` refuses a path.
void CheckAddress(std::string_view option, const std::string& url, bool hostAndPortOnly);

// As Prepare, for a run that calls no operation: the options alone
// (cl.operation and cl.params are not read).
Invocation PrepareConnection(CommandLine cl, std::istream& in, SecretMask& mask,
                             TerminalPrompt prompt = {});

// As Prepare, for the operation `op` (cl.operation is not read).
Invocation PrepareOperation(const OperationInfo& op, CommandLine cl, std::istream& in,
                            const Environment& env, SecretMask& mask, TerminalPrompt prompt = {});

// What the invocation's options choose about the service and the exchanges,
// with --dump the documents written to `err`, masked.
ServiceOptions ServiceOptionsOf(const Invocation& inv, std::ostream& err, const SecretMask& mask);

// A new proxy set up from the invocation's options.
std::shared_ptr<v1Soap> MakeProxy(const Invocation& inv, std::ostream& err, const SecretMask& mask);

}  // namespace tolumbra::cli
