/*
 * Turns a command line into one service call, or hands it to the campaign or operations code, and
 * returns the exit code. For a call, RunTolumbra parses the arguments, Prepare finds the
 * operation, PrepareOperation gathers options and arguments into an Invocation, and Execute makes
 * the call, whose outcome is then written as lines or JSON. The SecretMask is filled during
 * preparation, ahead of the checks that may quote a value, so the final catch block can report a
 * failure with the secrets hidden.
 */
#include "cli/tolumbra_cli.h"

#include <memory>
#include <optional>

#include "cli/call_arguments.h"
#include "cli/call_setup.h"
#include "cli/campaign_command.h"
#include "cli/command_line.h"
#include "cli/error_report.h"
#include "cli/operation_calls.h"
#include "cli/operations_command.h"
#include "cli/result_output.h"
#include "cli/secret_mask.h"
#include "cli/service_url_source.h"
#include "cli/usage_error.h"
#include "cli/value_reader.h"
#include "contract/settings.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "service/service_address.h"

namespace tolumbra::cli {

namespace {

// Parameters whose values are secrets, and the variables they fall back to.
struct SecretParam {
  std::string_view name;
  const char* variable;
};
constexpr SecretParam kSecretParams[] = {
    {"apikey", "TOLUMBRA_APIKEY"},
    {"password", "TOLUMBRA_PASSWORD"},
};

bool IsHttpUrl(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// Each option.value is a pointer to an optional member of CommandLine, so one loop serves them
// all; an option that was not given stays unset and is never passed to the reader.
void ResolveOptionValues(CommandLine& cl, ValueReader& reader) {
  for (const SourcedOption& option : SourcedOptions()) {
    auto& value = cl.*option.value;
    if (value) value = reader.Resolve(option.name, *value);
  }
}

}  // namespace

void CheckAddress(std::string_view option, const std::string& url, bool hostAndPortOnly) {
  std::string target;
  try {
    target = CheckedAddressTarget(url);
  } catch (const ESOAPHTTPException& e) {
    std::string message = std::string(option) + ": " + e.what();
    if (url.find("://") == std::string::npos)
      message += "; write the scheme in front: http://" + url + " or https://" + url;
    throw UsageError(message);
  }
  // A target such as "/api" is refused here, while --endpoint, checked with false, may carry a
  // path.
  if (hostAndPortOnly && target != "/")
    throw UsageError(std::string(option) +
                     " is the scheme, host and optional port of the service, without a path");
}

Invocation Prepare(CommandLine cl, std::istream& in, const Environment& env, SecretMask& mask,
                   TerminalPrompt prompt) {
  if (cl.operation.empty()) throw UsageError("no operation given");
  const OperationInfo* op = FindOperationIgnoringCase(cl.operation);
  if (!op) {
    std::string message = "unknown operation '" + cl.operation + "'";
    const auto nearest = NearestOperationNames(cl.operation);
    for (size_t i = 0; i < nearest.size(); ++i) {
      // Three names read "; did you mean A, B or C?", two read "A or B", and with none the message
      // ends after the operation's name.
      message += i == 0 ? "; did you mean " : i + 1 == nearest.size() ? " or " : ", ";
      message += nearest[i];
    }
    if (!nearest.empty()) message += '?';
    throw UsageError(message);
  }
  return PrepareOperation(*op, std::move(cl), in, env, mask, std::move(prompt));
}

namespace {

// The options' part of preparing a call: checked, values read, secrets masked.
Invocation PrepareOptions(CommandLine& cl, ValueReader& reader, SecretMask& mask) {
  Invocation inv;
  if (cl.wsdl && cl.endpoint) throw UsageError("--wsdl and --endpoint exclude each other");
  if (cl.endpoint && (cl.service || cl.port))
    throw UsageError("--service and --port name parts of a description; --endpoint reads none");

  // Resolved before the masking and the checks below, which must see the final values and not the
  // way they were given.
  ResolveOptionValues(cl, reader);
  if (cl.httpPasswordFile)
    inv.httpPassword = ValueReader::ReadFile("--http-password-file", *cl.httpPasswordFile);
  if (inv.httpPassword) mask.Add(*inv.httpPassword);
  if (cl.timeout) inv.timeout = *cl.timeout;
  if (cl.maxSize) inv.maxSize = static_cast<size_t>(*cl.maxSize);
  // CheckAddress quotes the address in its errors, so the credentials in it have to be in the mask
  // before the checks start.
  for (const auto* address : {&cl.endpoint, &cl.wsdl, &cl.serviceUrl, &cl.proxy})
    if (*address) mask.AddAddress(**address);
  if (cl.endpoint) CheckAddress("--endpoint", *cl.endpoint, false);
  if (cl.serviceUrl) CheckAddress(ServiceUrlSourceName(cl), *cl.serviceUrl, true);
  if (cl.serviceNamespace && (!IsHttpUrl(*cl.serviceNamespace) || !cl.serviceNamespace->ends_with('/')))
    throw UsageError("--namespace must be an absolute http URI ending in '/'");
  return inv;
}

}  // namespace

// For work that is not tied to one operation: only the options are prepared, and op and args are
// left as Invocation starts them.
Invocation PrepareConnection(CommandLine cl, std::istream& in, SecretMask& mask,
                             TerminalPrompt prompt) {
  ValueReader reader(in, std::move(prompt));
  Invocation inv = PrepareOptions(cl, reader, mask);
  inv.options = std::move(cl);
  return inv;
}

Invocation PrepareOperation(const OperationInfo& op, CommandLine cl, std::istream& in,
                            const Environment& env, SecretMask& mask, TerminalPrompt prompt) {
  ValueReader reader(in, std::move(prompt));
  Invocation inv = PrepareOptions(cl, reader, mask);
  // Only the address is kept, so the operation must outlive the returned Invocation.
  inv.op = &op;

  std::vector<NamedValue> values;
  for (auto& nv : cl.params) {
    const ParamInfo* param = FindParam(*inv.op, nv.name);
    // A name the operation does not have is still resolved, under the name as typed, and passed on
    // to BuildArguments.
    std::string what = param ? std::string(CommandLineName(*param)) : nv.name;
    values.push_back({nv.name, reader.Resolve(what, nv.value)});
  }
  for (const auto& secret : kSecretParams) {
    const ParamInfo* param = FindParam(*inv.op, secret.name);
    if (!param) continue;
    bool given = false;
    for (const auto& nv : values)
      if (FindParam(*inv.op, nv.name) == param) {
        given = true;
        mask.Add(nv.value);
      }
    // The variable is used only when the line gave no value, even an empty one. Its text is taken
    // literally, without going through the reader.
    if (auto it = env.find(secret.variable); !given && it != env.end()) {
      values.push_back({std::string(secret.name), it->second});
      mask.Add(it->second);
    }
  }
  inv.args = BuildArguments(*inv.op, values);
  inv.options = std::move(cl);
  return inv;
}

namespace {

// Relies on args holding one value per parameter in the order of op.params, so a parameter's index
// there is also its index in args. The name must exist in the operation, and std::get throws if T
// is not the type held.
template <typename T>
T& Slot(std::vector<ArgumentValue>& args, const OperationInfo& op, std::string_view name) {
  return std::get<T>(args[static_cast<size_t>(FindParam(op, name) - op.params.data())]);
}

// For a call that failed for want of a connection: the address tried and the
// option that changes it, from the error's own account of the failure. Empty
// for any other failure.
std::string ConnectionHint(const Exception& e, const CommandLine& cl) {
  const std::string& address = e.NoConnectionTo();
  if (address.empty()) return {};
  // A failure to fetch the description and a failure to reach the endpoint are cured by different
  // options, so they get different hints.
  if (e.InDescription()) {
    if (cl.wsdl) return "no connection to " + address + " (the service description); --wsdl sets its location";
    return "no connection to " + address + " (the service description); " +
           std::string(ServiceUrlSourceName(cl)) + " sets the service's address, --wsdl the " +
           "description's";
  }
  if (cl.endpoint) return "no connection to " + address + "; --endpoint sets the address";
  return "no connection to " + address +
         " (the endpoint the description names); --endpoint posts to another address";
}

CallOutcome Execute(Invocation& inv, std::ostream& err, const SecretMask& mask, std::string& hint) {
  auto soap = MakeProxy(inv, err, mask);

  CallOutcome outcome;
  try {
    outcome.result = CallOperation(*soap, *inv.op, inv.args);
  } catch (const Exception& e) {
    // The hint leaves through a reference because the rethrow discards the outcome; a bare throw
    // keeps the exception's own type for ReportError.
    hint = ConnectionHint(e, inv.options);
    throw;
  }
  // Status and status text are parameters of the operation, so they are read back from inv.args
  // after the call has filled them.
  outcome.status = Slot<int32_t>(inv.args, *inv.op, "status");
  // Moved, not copied: a status text may be many megabytes.
  outcome.statusmessage = std::move(Slot<std::u16string>(inv.args, *inv.op, "statusmessage"));
  return outcome;
}

}  // namespace

int RunTolumbra(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, const Environment& env, TerminalPrompt prompt) {
  SecretMask mask;
  bool json = false;
  std::string hint;
  try {
    ToolLine line = ParseToolLine(args);
    if (line.campaign) {
      // A journal's recorded target stands for the campaign after its start:
      // only a new campaign takes its address from the environment.
      if (line.campaign->command == CampaignCommand::kStart)
        TakeServiceUrlFromEnvironment(line.options, env);
      return RunCampaign(line, in, out, err, env, std::move(prompt));
    }
    CommandLine cl = std::move(line.options);
    // Done ahead of help and version, since both print the service URL in effect.
    TakeServiceUrlFromEnvironment(cl, env);
    if (cl.help) {
      out << HelpText() << '\n' << ServiceUrlInEffect(cl) << '\n';
      return kExitReturned;
    }
    if (cl.version) {
      out << ToolVersionText(cl);
      return kExitReturned;
    }
    // Copied before cl is moved away, for the catch block. A command line that fails to parse
    // leaves it false, so that error is not written as JSON.
    json = cl.json;
    if (line.operations) {
      RunOperations(std::move(cl), in, out, err, mask, std::move(prompt));
      return kExitReturned;
    }
    Invocation inv = Prepare(std::move(cl), in, env, mask, std::move(prompt));
    CallOutcome outcome = Execute(inv, err, mask, hint);
    const bool statusNotZero = outcome.status != 0;
    if (inv.options.json)
      WriteJson(out, std::move(outcome));
    else
      WriteLines(out, outcome);
    // With failStatus set, a status of 3 gives kExitStatusNotZero; without it the same answer
    // gives kExitReturned, because the call did return.
    return inv.options.failStatus && statusNotZero ? kExitStatusNotZero : kExitReturned;
  } catch (const std::exception& e) {
    return ReportError(e, err, mask, json ? &out : nullptr, hint);
  }
}

}  // namespace tolumbra::cli
