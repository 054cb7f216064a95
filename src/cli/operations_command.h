#pragma once

// `tolumbra [options] operations`: the operations and their parameters as the
// description at the run's target lists them, each marked by whether the
// tool can call it.

#include <istream>
#include <ostream>

#include "cli/command_line.h"
#include "cli/secret_mask.h"
#include "cli/value_reader.h"
#include "service/service_description.h"

namespace tolumbra::cli {

// Lines, or with `json` one JSON object, for `description`.
void WriteOperations(std::ostream& out, const ServiceDescription& description, bool json);

// Reads the description and writes its operations to `out`; throws as a
// call's preparation and loading would.
void RunOperations(CommandLine cl, std::istream& in, std::ostream& out, std::ostream& err,
                   SecretMask& mask, TerminalPrompt prompt);

}  // namespace tolumbra::cli
