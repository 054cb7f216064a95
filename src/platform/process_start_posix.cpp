/*
 * Copies the process's argument and environment bytes into strings unconverted; the console object
 * does nothing here.
 */
#include "platform/process_start.h"

extern char** environ;

namespace tolumbra {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 the range is empty instead of starting past its end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

Utf8ConsoleOutput::Utf8ConsoleOutput() = default;
Utf8ConsoleOutput::~Utf8ConsoleOutput() = default;

}  // namespace tolumbra
