// The console's interrupt during work: the first asks it to stop, the second
// ends the process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/stop_on_interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace tolumbra {
namespace {

// Sends the process the interrupt a user's Ctrl-C sends; false where this
// process has no console to send it through.
bool Interrupt() {
#ifdef _WIN32
  // Group 0 sends the event to every process on this console, this one included.
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
  return ::kill(::getpid(), SIGINT) == 0;
#endif
}

// The request may arrive after Interrupt returns, so this polls up to 100 times 20 ms, two seconds
// in all, and stops at the first sight of it.
bool WaitForStop(const StopOnInterrupt& stop) {
  for (int i = 0; i < 100 && !stop.Requested(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return stop.Requested();
}

TEST(StopOnInterruptTest, TheFirstInterruptRequestsTheStop) {
  StopOnInterrupt stop;
  const std::stop_token token = stop.Token();
  EXPECT_FALSE(token.stop_requested());
  if (!Interrupt()) GTEST_SKIP() << "no console to interrupt";
  ASSERT_TRUE(WaitForStop(stop));
  EXPECT_TRUE(token.stop_requested());
}

TEST(StopOnInterruptTest, EachObjectStartsWithoutARequest) {
  {
    StopOnInterrupt first;
    if (!Interrupt()) GTEST_SKIP() << "no console to interrupt";
    ASSERT_TRUE(WaitForStop(first));
  }
  StopOnInterrupt second;
  // Gives a request left over from the first object time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second.Requested());
}

#ifndef _WIN32
TEST(StopOnInterruptDeathTest, TheSecondInterruptEndsTheProcess) {
  // This style runs the test program anew for the child instead of going on from a bare fork,
  // which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only death by SIGINT passes. Code 3 means the first interrupt was not noticed, 4 that the
  // second left the process running.
  EXPECT_EXIT(
      {
        StopOnInterrupt stop;
        Interrupt();
        if (!WaitForStop(stop)) std::_Exit(3);
        Interrupt();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(StopOnInterruptTest, TheSignalsAreAsTheyWereAfterwards) {
  sigset_t before, after;
  // With a null set the call changes nothing and only reads the mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  { StopOnInterrupt stop; }
  pthread_sigmask(SIG_BLOCK, nullptr, &after);
  EXPECT_EQ(sigismember(&before, SIGINT), sigismember(&after, SIGINT));
  EXPECT_EQ(sigismember(&before, SIGTERM), sigismember(&after, SIGTERM));
}
#endif

}  // namespace
}  // namespace tolumbra
