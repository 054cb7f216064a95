#include "campaign/interrupt.h"

#include <signal.h>

#include <csignal>

namespace tolumbra::campaign {

namespace {

volatile std::sig_atomic_t requested = 0;
int depth = 0;  // guards alive; only the outermost installs and restores
struct sigaction previousInt, previousTerm;

void OnSignal(int) { requested = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  if (depth++ > 0) return;
  requested = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the second signal takes its default course
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
  if (--depth > 0) return;
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

bool InterruptGuard::Requested() noexcept { return requested != 0; }

}  // namespace tolumbra::campaign
