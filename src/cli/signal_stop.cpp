#include "cli/signal_stop.h"

#include <pthread.h>

#include <ctime>

namespace tolumbra::cli {

SignalStop::SignalStop() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  watcher_ = std::thread([this] { Watch(); });
}

SignalStop::~SignalStop() {
  ending_ = true;
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void SignalStop::Watch() {
  // Polled, so that the destructor need not send a signal of its own.
  const timespec poll{0, 100'000'000};
  while (!ending_) {
    const int signal = sigtimedwait(&signals_, nullptr, &poll);
    if (signal < 0) continue;
    if (!source_.stop_requested()) {
      source_.request_stop();
      continue;
    }
    // The second one takes its default course: the process ends.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

}  // namespace tolumbra::cli
