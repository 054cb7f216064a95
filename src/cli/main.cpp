#include <iostream>
#include <string>
#include <vector>

#include "cli/terminal_prompt.h"
#include "cli/tolumbra_cli.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
  const tolumbra::Utf8ConsoleOutput consoleOutput;
  const std::vector<std::string> args = tolumbra::ProgramArguments(argc, argv);
  tolumbra::cli::Environment env;
  for (const std::string& entry : tolumbra::EnvironmentEntries()) {
    if (auto eq = entry.find('='); eq != std::string::npos)
      env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  const int status = tolumbra::cli::RunTolumbra(args, std::cin, std::cout, std::cerr, env,
                                                     tolumbra::cli::StandardInputPrompt());
  std::cout.flush();
  return status;
}
