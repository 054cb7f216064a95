#include "campaign/exchange.h"

#include <algorithm>
#include <iterator>

namespace tolumbra::campaign {

void Exchange::Put(Batch batch) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(batch));
  }
  jobReady_.notify_one();
}

std::optional<Batch> Exchange::Take() {
  std::unique_lock lock(mutex_);
  jobReady_.wait(lock, [&] { return closed_ || (!held_ && !jobs_.empty()); });
  if (jobs_.empty()) return std::nullopt;
  Batch batch = std::move(jobs_.front());
  jobs_.pop_front();
  return batch;
}

void Exchange::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    jobs_.clear();
  }
  jobReady_.notify_all();
}

std::vector<Batch> Exchange::Withdraw() {
  std::lock_guard lock(mutex_);
  std::vector<Batch> out(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
  jobs_.clear();
  return out;
}

void Exchange::Report(Outcome outcome) {
  {
    std::lock_guard lock(mutex_);
    if (outcome.kind != BatchReport::kSent) held_ = true;
    outcomes_.push_back(std::move(outcome));
  }
  outcomeReady_.notify_one();
}

void Exchange::Release() {
  {
    std::lock_guard lock(mutex_);
    // A failed call reported since the last Collect keeps the hold.
    held_ = std::ranges::any_of(outcomes_, [](const Outcome& o) { return o.kind != BatchReport::kSent; });
  }
  jobReady_.notify_all();
}

std::vector<Outcome> Exchange::Collect(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  outcomeReady_.wait_until(lock, until, [&] { return !outcomes_.empty(); });
  std::vector<Outcome> out(std::make_move_iterator(outcomes_.begin()),
                           std::make_move_iterator(outcomes_.end()));
  outcomes_.clear();
  return out;
}

}  // namespace tolumbra::campaign
