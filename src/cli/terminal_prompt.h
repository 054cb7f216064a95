#pragma once

#include "cli/value_reader.h"

namespace tolumbra::cli {

// A TerminalPrompt over the process's standard input and standard error when
// standard input is a terminal: it writes "WHAT: ", reads one line with echo
// off and restores the terminal, also when interrupted. An empty function
// when standard input is not a terminal.
TerminalPrompt StandardInputPrompt();

}  // namespace tolumbra::cli
