#include "cli/operations_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/call_setup.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"
#include "contract/contract.h"

namespace tolumbra::cli {

namespace {

// The contract's operation of that exact name: a call finds its operation in
// the description by the contract's name, letter case kept.
bool Callable(std::string_view name) {
  const auto& ops = contract::Operations();
  return std::any_of(ops.begin(), ops.end(), [&](const auto& op) { return op.name == name; });
}

// The contract's operations the description does not list.
std::vector<std::string> Missing(const ServiceDescription& description) {
  std::vector<std::string> missing;
  for (const auto& op : contract::Operations())
    if (std::none_of(description.operations.begin(), description.operations.end(),
                     [&](const DescribedOperation& d) { return d.name == op.name; }))
      missing.emplace_back(op.name);
  return missing;
}

}  // namespace

void WriteOperations(std::ostream& out, const ServiceDescription& description, bool json) {
  const std::vector<std::string> missing = Missing(description);
  if (json) {
    Json object;
    object["service"] = JsonMessage(description.service);
    object["port"] = JsonMessage(description.port);
    Json operations = Json::array();
    for (const DescribedOperation& op : description.operations) {
      Json parameters = Json::array();
      for (const DescribedParameter& p : op.parameters)
        parameters.push_back({{"name", JsonMessage(p.name)}, {"type", JsonMessage(p.type)}});
      Json item;
      item["name"] = JsonMessage(op.name);
      item["callable"] = Callable(op.name);
      item["parameters"] = std::move(parameters);
      operations.push_back(std::move(item));
    }
    object["operations"] = std::move(operations);
    object["notdescribed"] = missing;
    WriteJsonLine(out, object);
    return;
  }
  out << "service " << PrintableText(description.service) << ", port "
      << PrintableText(description.port) << '\n';
  for (const DescribedOperation& op : description.operations) {
    out << PrintableText(op.name) << '(';
    for (size_t i = 0; i < op.parameters.size(); ++i) {
      if (i > 0) out << ", ";
      out << PrintableText(op.parameters[i].name);
      if (!op.parameters[i].type.empty()) out << ' ' << PrintableText(op.parameters[i].type);
    }
    out << ')' << (Callable(op.name) ? "" : "  [not callable by tolumbra]") << '\n';
  }
  if (!missing.empty()) {
    out << "not in the description:";
    for (const std::string& name : missing) out << ' ' << name;
    out << '\n';
  }
}

void RunOperations(CommandLine cl, std::istream& in, std::ostream& out, std::ostream& err,
                   SecretMask& mask, TerminalPrompt prompt) {
  if (cl.endpoint) throw UsageError("operations reads the description; --endpoint reads none");
  const bool json = cl.json;
  const Invocation inv = PrepareConnection(std::move(cl), in, mask, std::move(prompt));
  WriteOperations(out, DescribeService(ServiceOptionsOf(inv, err, mask)), json);
}

}  // namespace tolumbra::cli
