#pragma once

// The command-line tool, callable in-process: `args` are the arguments after
// the program name; `env` holds the environment variables it may read
// (TOLUMBRA_APIKEY, TOLUMBRA_PASSWORD, TOLUMBRA_SERVICE_URL); `prompt`, when given, asks the
// operator at a terminal for a value given as "-". Returns the exit status.

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "cli/environment.h"
#include "cli/value_reader.h"

namespace tolumbra::cli {

int RunTolumbra(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, const Environment& env, TerminalPrompt prompt = {});

}  // namespace tolumbra::cli
