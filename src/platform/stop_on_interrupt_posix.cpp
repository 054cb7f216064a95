#include "platform/stop_on_interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace tolumbra {

struct StopOnInterrupt::Watch {
  sigset_t signals{}, previousMask{};
  std::atomic<bool> ending{false};
  std::thread thread;
};

StopOnInterrupt::StopOnInterrupt() : watch_(std::make_unique<Watch>()) {
  sigemptyset(&watch_->signals);
  sigaddset(&watch_->signals, SIGINT);
  sigaddset(&watch_->signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &watch_->signals, &watch_->previousMask);
  watch_->thread = std::thread([this] {
    // The destructor wakes this thread with a signal of the set sent to it
    // alone; the poll is a fallback, should that signal be lost.
    const timespec poll{0, 100'000'000};
    while (!watch_->ending) {
      const int signal = sigtimedwait(&watch_->signals, nullptr, &poll);
      if (signal < 0 || watch_->ending) continue;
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
  });
}

StopOnInterrupt::~StopOnInterrupt() {
  watch_->ending = true;
  // Sent to the watching thread, which has the set blocked: it stays with
  // that thread and goes with it, whether or not it is still waiting.
  pthread_kill(watch_->thread.native_handle(), SIGTERM);
  watch_->thread.join();
  pthread_sigmask(SIG_SETMASK, &watch_->previousMask, nullptr);
}

}  // namespace tolumbra
