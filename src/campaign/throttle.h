#pragma once

// How fast a campaign sends: the receivers per call and the messages per
// second in force. A service that says it is busy (status 12, HTTP 429) cuts
// both; accepted calls grow them back towards what the operator asked for.
// The campaign gives up only when nothing has been accepted for a while at
// one message per call and the lowest rate.

#include <chrono>
#include <cstdint>
#include <string>

namespace tolumbra::campaign {

class Throttle final {
 public:
  using Clock = std::chrono::steady_clock;

  // The lowest rate a busy service brings the campaign down to.
  static constexpr double kLowestRate = 1;
  // The pause after a busy refusal before the next call leaves.
  static constexpr auto kBusyPause = std::chrono::seconds(1);

  // `batch` receivers a call and `rate` messages per second (0: no limit) as
  // asked; `parallel` calls at once.
  Throttle(int64_t batch, double rate, int64_t parallel, Clock::duration giveUpAfter,
           Clock::time_point now);

  // Receivers for the next call: never more than a second's worth at the rate.
  int64_t Batch() const noexcept;
  double Rate() const noexcept { return rate_; }
  // When the next call may leave.
  Clock::time_point Due() const noexcept { return due_; }
  // A call of `rows` messages was claimed as `batchId` (ids grow).
  void Dispatched(int64_t batchId, int64_t rows, Clock::time_point now);

  void Accepted(int64_t rows, Clock::time_point now);
  // The service was busy for `batchId`. Calls that had left before the last
  // cut say nothing new and leave the figures as they are.
  void Busy(int64_t batchId, Clock::time_point now);
  // The request was too large: fewer receivers a call. False when the call
  // held one receiver already.
  bool TooLarge(int64_t batchId);

  // Nothing accepted for the give-up time at one message per call.
  bool GivesUp(Clock::time_point now) const noexcept;
  // What to try next: "--rate R --batch B", half of what got through.
  std::string Suggestion(Clock::time_point now) const;
  bool AnyAccepted() const noexcept { return accepted_ > 0; }

 private:
  bool AtFloor() const noexcept;

  int64_t askedBatch_;
  double askedRate_;
  int64_t parallel_;
  Clock::duration giveUpAfter_;
  int64_t batch_;
  double rate_;
  Clock::time_point start_, due_, lastAccepted_;
  Clock::time_point floorSince_{};
  bool atFloor_ = false;
  int64_t lastClaimed_ = 0;  // the latest batch claimed
  int64_t cutAfter_ = 0;     // batches up to this one left before the last cut
  int64_t accepted_ = 0;     // messages accepted in this run
  int64_t largestAccepted_ = 0;
};

}  // namespace tolumbra::campaign
