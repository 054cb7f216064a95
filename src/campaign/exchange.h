#pragma once

// Between the thread that keeps the journal and the workers that make the
// calls: batches go out, outcomes come back.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "campaign/journal.h"
#include "campaign/observer.h"

namespace tolumbra::campaign {

// What became of one call; its kind is the one the observer is told.
struct Outcome {
  using Kind = BatchReport::Kind;
  Kind kind = BatchReport::kNotSent;
  Batch batch;
  std::vector<int64_t> ids;
  int32_t status = 0;  // the service's status, or the HTTP status for BatchReport::kNotProcessed
  std::string detail;  // the service's status text or the error's message
  int64_t parts = 0;   // the SMS parts of the batch's texts
};

class Exchange final {
 public:
  using Clock = std::chrono::steady_clock;

  void Put(Batch batch);
  // The next batch for a worker; nullopt once closed.
  std::optional<Batch> Take();
  // Batches not yet taken stay unsent (their rows stay in flight, and so
  // uncertain at the next resume): after a failure nothing more leaves.
  void Close();
  // Takes back the batches no worker has taken yet, in the order they were
  // put: their requests have not left.
  std::vector<Batch> Withdraw();
  // An outcome other than kSent holds every batch back until a Release after
  // it was collected: what comes of it (a stop, a pause, smaller batches) is
  // decided first.
  void Report(Outcome outcome);
  void Release();
  // Outcomes that have arrived by `until`.
  std::vector<Outcome> Collect(Clock::time_point until);

 private:
  std::mutex mutex_;
  std::condition_variable jobReady_, outcomeReady_;
  std::deque<Batch> jobs_;
  std::deque<Outcome> outcomes_;
  bool closed_ = false, held_ = false;
};

}  // namespace tolumbra::campaign
