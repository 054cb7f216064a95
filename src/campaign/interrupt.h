#pragma once

// Ctrl-C (SIGINT) and SIGTERM during a campaign ask it to stop: the calls in
// flight finish and are recorded. A second signal ends the process at once.
// Guards nest: a request made under the outer one (during an import, say)
// is still there for the inner one (the sending that follows).

namespace tolumbra::campaign {

class InterruptGuard final {
 public:
  InterruptGuard();   // installs the handlers
  ~InterruptGuard();  // restores the previous ones
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Requested() noexcept;
};

}  // namespace tolumbra::campaign
