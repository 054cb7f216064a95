/*
 * Collects the arguments and the environment into containers and hands them with the standard
 * streams to RunTolumbra, whose result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/terminal_prompt.h"
#include "cli/tolumbra_cli.h"

extern char** environ;

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tolumbra::cli::Environment env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // Splits at the first "=", so a value may contain more of them.
    if (auto eq = entry.find('='); eq != std::string::npos)
      env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  const int status = tolumbra::cli::RunTolumbra(args, std::cin, std::cout, std::cerr, env,
                                                     tolumbra::cli::StandardInputPrompt());
  std::cout.flush();
  return status;
}
