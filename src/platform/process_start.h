#pragma once

// What a console program starts with, as UTF-8: its arguments and its
// environment, and its console output. On Windows they come from the wide
// Win32 calls (the ANSI ones lose what the code page cannot hold); on POSIX
// they are the process's own bytes.

#include <string>
#include <vector>

namespace tolumbra {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The environment's "NAME=VALUE" entries.
std::vector<std::string> EnvironmentEntries();

// While it lives, text written in UTF-8 to standard output and standard error
// shows right where they are a console (Windows: the console's output code
// page is UTF-8, as it was afterwards); redirected streams get the bytes as
// they are. Nothing to do on POSIX.
class Utf8ConsoleOutput final {
 public:
  Utf8ConsoleOutput();
  ~Utf8ConsoleOutput();
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  unsigned previousCodePage_ = 0;
};

}  // namespace tolumbra
