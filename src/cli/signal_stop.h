#pragma once

// SIGINT (Ctrl-C) and SIGTERM during a campaign ask it to stop: the calls in
// flight come back and are recorded. A second signal ends the process at
// once, by the signal's default action.
//
// While a SignalStop lives, both signals are blocked in every thread started
// after it (the campaign's workers among them) and taken by one thread of
// its own, which turns the first into a stop request.

#include <atomic>
#include <stop_token>
#include <thread>

#include <signal.h>

namespace tolumbra::cli {

class SignalStop final {
 public:
  SignalStop();
  ~SignalStop();  // the signals as they were
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  std::stop_token Token() const noexcept { return source_.get_token(); }
  bool Requested() const noexcept { return source_.stop_requested(); }

 private:
  void Watch();

  std::stop_source source_;
  sigset_t signals_{}, previousMask_{};
  std::atomic<bool> ending_{false};
  std::thread watcher_;
};

}  // namespace tolumbra::cli
