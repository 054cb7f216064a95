/*
 * Drives the throttle that sizes and paces calls to a service, shrinking them on refusals and
 * growing them on acceptance. The tests feed it made-up instants counted from t0, so nothing
 * sleeps. A call is first reported with Dispatched under its own id, and Busy or TooLarge then
 * refers to that id.
 */
#include "campaign/throttle.h"

#include <gtest/gtest.h>

namespace tolumbra::campaign {
namespace {

using namespace std::chrono_literals;
using Clock = Throttle::Clock;

TEST(Throttle, ABusyServiceHalvesTheBatchOncePerRoundOfCallsAndSetsARate) {
  const auto t0 = Clock::time_point{} + 1h;
  // With 0 given as the rate, the first refusal derives one from the halved batch: 50 receivers
  // times 4 calls at once is 200 a second.
  Throttle throttle(100, 0, 4, 60s, t0);
  for (int64_t id = 1; id <= 4; ++id) throttle.Dispatched(id, 100, t0);
  throttle.Busy(1, t0);
  EXPECT_EQ(throttle.Batch(), 50);
  EXPECT_DOUBLE_EQ(throttle.Rate(), 200);  // a batch a second for each call at once
  EXPECT_GE(throttle.Due(), t0 + Throttle::kBusyPause);
  // The other three had left before the cut: they say nothing new.
  for (int64_t id = 2; id <= 4; ++id) throttle.Busy(id, t0);
  EXPECT_EQ(throttle.Batch(), 50);
  // Call 5 leaves after the cut, so its refusal counts: 50 becomes 25 and 200 becomes 100.
  throttle.Dispatched(5, 50, t0 + 1s);
  throttle.Busy(5, t0 + 1s);
  EXPECT_EQ(throttle.Batch(), 25);
  EXPECT_DOUBLE_EQ(throttle.Rate(), 100);
}

TEST(Throttle, AcceptedCallsGrowItBackToWhatWasAskedAndNoFurther) {
  const auto t0 = Clock::time_point{} + 1h;
  Throttle throttle(64, 500, 2, 60s, t0);
  throttle.Dispatched(1, 64, t0);
  throttle.Busy(1, t0);
  throttle.Dispatched(2, 32, t0);
  throttle.Busy(2, t0);
  EXPECT_EQ(throttle.Batch(), 16);
  EXPECT_DOUBLE_EQ(throttle.Rate(), 125);
  for (int i = 0; i < 400; ++i) throttle.Accepted(throttle.Batch(), t0 + 2s);
  EXPECT_EQ(throttle.Batch(), 64);
  EXPECT_DOUBLE_EQ(throttle.Rate(), 500);
}

TEST(Throttle, AtALowRateACallIsNeverABurstAboveIt) {
  const auto t0 = Clock::time_point{} + 1h;
  // At 2.5 a second the batch shrinks to 2 whole receivers, and 2 / 2.5 puts the next call 800 ms
  // later.
  Throttle throttle(100, 2.5, 1, 60s, t0);
  EXPECT_EQ(throttle.Batch(), 2);
  throttle.Dispatched(1, 2, t0);
  auto near = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::abs(a - b) < 1us;
  };
  EXPECT_TRUE(near(throttle.Due(), t0 + 800ms));
  // An idle spell earns no burst: owed time counts from now.
  throttle.Dispatched(2, 2, t0 + 10s);
  EXPECT_TRUE(near(throttle.Due(), t0 + 10s + 800ms));
}

TEST(Throttle, ItGivesUpOnlyAfterTheWholeWindowAtTheFloorWithNothingAccepted) {
  const auto t0 = Clock::time_point{} + 1h;
  Throttle throttle(4, 0, 1, 10s, t0);
  int64_t id = 0;
  auto refuse = [&](Clock::time_point at) {
    throttle.Dispatched(++id, throttle.Batch(), at);
    throttle.Busy(id, at);
  };
  refuse(t0);       // 2 a call, 2/s
  refuse(t0 + 1s);  // 1 a call, 1/s: the floor
  EXPECT_EQ(throttle.Batch(), 1);
  EXPECT_DOUBLE_EQ(throttle.Rate(), Throttle::kLowestRate);
  // The window runs from t0 + 1s, when the floor was reached, so at t0 + 10s it is one second
  // short.
  refuse(t0 + 9s);
  EXPECT_FALSE(throttle.GivesUp(t0 + 10s));
  // One accepted call starts the window again.
  throttle.Accepted(1, t0 + 10s);
  // The new window opens with this refusal, not with the accepted call: 9 seconds have passed at
  // t0 + 21s, the full 10 at t0 + 22s.
  refuse(t0 + 12s);
  EXPECT_FALSE(throttle.GivesUp(t0 + 19s));
  refuse(t0 + 20s);
  EXPECT_FALSE(throttle.GivesUp(t0 + 21s));
  EXPECT_TRUE(throttle.GivesUp(t0 + 22s));
  EXPECT_EQ(throttle.Suggestion(t0 + 22s), "--rate 1 --batch 1");
}

TEST(Throttle, ARequestTooLargeHalvesTheBatchUntilOneReceiverIsLeft) {
  const auto t0 = Clock::time_point{} + 1h;
  Throttle throttle(8, 0, 1, 60s, t0);
  int64_t id = 0;
  for (int64_t expected : {4, 2, 1}) {
    throttle.Dispatched(++id, throttle.Batch(), t0);
    EXPECT_TRUE(throttle.TooLarge(id));
    EXPECT_EQ(throttle.Batch(), expected);
  }
  // A single receiver cannot be split further, so TooLarge reports that halving is no help.
  throttle.Dispatched(++id, 1, t0);
  EXPECT_FALSE(throttle.TooLarge(id));
}

}  // namespace
}  // namespace tolumbra::campaign
