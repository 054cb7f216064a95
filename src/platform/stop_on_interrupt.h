#pragma once

// The console's interrupt asks the running work to stop: the first Ctrl-C
// (on POSIX also SIGTERM; on Windows also Ctrl-Break and the console window's
// closing) requests a stop through Token(); a second one ends the process at
// once, as it would without this object.
//
// POSIX: while it lives, SIGINT and SIGTERM are blocked in every thread
// started after it and taken by one thread of its own. Windows: a console
// control handler. One at a time per process.

#include <memory>
#include <stop_token>

namespace tolumbra {

class StopOnInterrupt final {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();  // the interrupt's handling as it was
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  std::stop_token Token() const noexcept { return source_.get_token(); }
  bool Requested() const noexcept { return source_.stop_requested(); }

  struct Watch;  // what the system's handler sees, per platform

 private:
  std::stop_source source_;
  std::unique_ptr<Watch> watch_;
};

}  // namespace tolumbra
