#pragma once

// Whether the standard streams are a console, and secrets typed at it: one
// line read with echo off, the console's mode restored afterwards, also when
// Ctrl-C ends the process meanwhile.

#include <string>

namespace tolumbra {

// Whether standard input is a terminal (a console on Windows).
bool StandardInputIsConsole() noexcept;
// Whether standard error is one.
bool StandardErrorIsConsole() noexcept;

// Reads one line from standard input, which is a console, without echo; the
// line in UTF-8 without its line end (empty at the end of input). On POSIX
// the newline the user typed is still echoed.
std::string ReadLineWithoutEcho();

}  // namespace tolumbra
