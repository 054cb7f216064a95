#include "platform/stop_on_interrupt.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tolumbra {

struct StopOnInterrupt::Watch {
  std::stop_source* source = nullptr;
};

namespace {

std::atomic<StopOnInterrupt::Watch*> active{nullptr};
// Whether the work that the last object watched has come back; outside the
// object, which the closing console's handler may outlive.
std::atomic<bool> workEnded{false};

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  StopOnInterrupt::Watch* watch = active.load();
  if (watch == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The second one ends the process at once, as the system's own
      // handler would, with the status that tells of Ctrl-C.
      if (watch->source->stop_requested()) TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      watch->source->request_stop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The process ends when this returns: the work is given the few
      // seconds the system allows to record the calls in flight.
      watch->source->request_stop();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
      while (!workEnded && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() : watch_(std::make_unique<Watch>()) {
  watch_->source = &source_;
  workEnded = false;
  active = watch_.get();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  active = nullptr;
  workEnded = true;
}

}  // namespace tolumbra
