/*
 * Prompts on standard error, keeping standard output free of prompt text, and flushes before the
 * read without echo begins.
 */
#include "cli/terminal_prompt.h"

#include <iostream>
#include <string>

#include "platform/console.h"

namespace tolumbra::cli {

TerminalPrompt StandardInputPrompt() {
  if (!StandardInputIsConsole()) return {};
  return [](std::string_view what) -> std::optional<std::string> {
    std::cerr << what << ": " << std::flush;
    return ReadLineWithoutEcho();
  };
}

}  // namespace tolumbra::cli
