/*
 * Turns terminal echo off around one line read, through a guard object whose saved mode is shared
 * with a signal handler, so that either the guard's end or the signal puts the mode back.
 */
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace tolumbra {

namespace {

termios savedMode;
volatile std::sig_atomic_t modeSaved = 0;

// Ctrl-C while typing must not leave the terminal without echo.
extern "C" void RestoreAndReraise(int signal) {
  if (modeSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  // With the default action back in place, the raised signal ends the process as if it had not
  // been caught.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Echo off for its lifetime.
class EchoOff final {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    // Set before the handlers are installed, so a signal that reaches them finds a mode to
    // restore.
    modeSaved = 1;
    oldInt_ = std::signal(SIGINT, RestoreAndReraise);
    oldTerm_ = std::signal(SIGTERM, RestoreAndReraise);
    termios quiet = savedMode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards input typed but not yet read.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!modeSaved) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
    modeSaved = 0;
    std::signal(SIGINT, oldInt_);
    std::signal(SIGTERM, oldTerm_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void (*oldInt_)(int) = SIG_DFL;
  void (*oldTerm_)(int) = SIG_DFL;
};

}  // namespace

bool StandardInputIsConsole() noexcept { return isatty(STDIN_FILENO) != 0; }
bool StandardErrorIsConsole() noexcept { return isatty(STDERR_FILENO) != 0; }

std::string ReadLineWithoutEcho() {
  std::string line;
  {
    EchoOff echoOff;
    std::getline(std::cin, line);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tolumbra
