#include "campaign/throttle.h"

#include <algorithm>
#include <cmath>

namespace tolumbra::campaign {

namespace {

// Growth per accepted call: slow enough that a busy service sees a few calls
// at each step, fast enough to be back at full speed within a few hundred.
constexpr double kGrowth = 1.0625;
// Growing past this while no rate was asked means no limit again.
constexpr double kNoLimitAgain = 1e6;

}  // namespace

Throttle::Throttle(int64_t batch, double rate, int64_t parallel, Clock::duration giveUpAfter,
                   Clock::time_point now)
    : askedBatch_(std::max<int64_t>(1, batch)),
      askedRate_(std::max(0.0, rate)),
      parallel_(std::max<int64_t>(1, parallel)),
      giveUpAfter_(giveUpAfter),
      batch_(askedBatch_),
      rate_(askedRate_),
      start_(now),
      due_(now),
      lastAccepted_(now) {}

int64_t Throttle::Batch() const noexcept {
  // At a low rate one call must not be a burst above it.
  if (rate_ > 0) return std::clamp<int64_t>(static_cast<int64_t>(rate_), 1, batch_);
  return batch_;
}

void Throttle::Dispatched(int64_t batchId, int64_t rows, Clock::time_point now) {
  lastClaimed_ = std::max(lastClaimed_, batchId);
  if (rate_ <= 0) {
    due_ = now;
    return;
  }
  // Time owed by the rate accrues from the later of the last due time and now,
  // so an idle spell earns no burst.
  due_ = std::max(due_, now) + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(rows) / rate_));
}

void Throttle::Accepted(int64_t rows, Clock::time_point now) {
  accepted_ += rows;
  largestAccepted_ = std::max(largestAccepted_, rows);
  lastAccepted_ = now;
  atFloor_ = false;
  batch_ = std::min(askedBatch_, std::max(batch_ + 1, static_cast<int64_t>(std::ceil(
                                                          static_cast<double>(batch_) * kGrowth))));
  if (rate_ > 0) {
    rate_ *= kGrowth;
    if (askedRate_ > 0)
      rate_ = std::min(rate_, askedRate_);
    else if (rate_ > kNoLimitAgain)
      rate_ = 0;
  }
}

void Throttle::Busy(int64_t batchId, Clock::time_point now) {
  due_ = std::max(due_, now + kBusyPause);
  if (batchId <= cutAfter_) return;
  cutAfter_ = lastClaimed_;
  batch_ = std::max<int64_t>(1, batch_ / 2);
  // Without a rate asked for, start from one batch a second per call at once.
  const double from = rate_ > 0 ? rate_ / 2 : static_cast<double>(batch_ * parallel_);
  rate_ = std::max(kLowestRate, from);
  if (AtFloor() && !atFloor_) {
    atFloor_ = true;
    floorSince_ = now;
  }
}

bool Throttle::TooLarge(int64_t batchId) {
  if (batchId <= cutAfter_) return true;
  if (batch_ <= 1 && Batch() <= 1) return false;
  cutAfter_ = lastClaimed_;
  batch_ = std::max<int64_t>(1, std::min(batch_, Batch()) / 2);
  return true;
}

bool Throttle::AtFloor() const noexcept { return Batch() == 1 && rate_ <= kLowestRate; }

bool Throttle::GivesUp(Clock::time_point now) const noexcept {
  return atFloor_ && now - std::max(floorSince_, lastAccepted_) >= giveUpAfter_;
}

std::string Throttle::Suggestion(Clock::time_point now) const {
  if (accepted_ == 0) return "--rate 1 --batch 1";
  const double seconds = std::max(1.0, std::chrono::duration<double>(now - start_).count());
  // Half of what got through on average: room for the service's other users.
  const auto rate = std::max<int64_t>(1, static_cast<int64_t>(accepted_ / seconds / 2));
  const int64_t batch = std::clamp<int64_t>(largestAccepted_, 1, rate);
  return "--rate " + std::to_string(rate) + " --batch " + std::to_string(batch);
}

}  // namespace tolumbra::campaign
