#include "campaign/sender.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "campaign/clock.h"
#include "campaign/exchange.h"
#include "campaign/throttle.h"
#include "campaign/worker.h"
#include "platform/exception.h"

namespace tolumbra::campaign {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);
// Batches claimed ahead for each worker, waiting beside the one it sends.
// One is faster with a distant service, but a kill leaves it in flight with
// no request sent, so uncertain at the next resume: none, so that a kill
// leaves no more uncertain rows than the calls under way.
constexpr size_t kAheadPerWorker = 0;

// One run of SendPending: the journal is written on this thread only.
class SendRun final {
 public:
  SendRun(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
          const SendOptions& options, Observer& observer, std::stop_token stop)
      : journal_(journal),
        observer_(observer),
        stop_(std::move(stop)),
        throttle_(options.batch, options.rate, options.parallel, options.giveUpAfter,
                  Clock::now()) {
    for (int64_t i = 0; i < std::max<int64_t>(1, options.parallel); ++i)
      workers_.push_back(
          std::make_unique<Worker>(service, apikey, journal.Settings().msgmode,
                                   journal.Settings().unixdate));
    try {
      for (auto& worker : workers_)
        threads_.emplace_back([this, w = worker.get()] { w->Run(exchange_); });
    } catch (const std::system_error& e) {
      // Nothing has been claimed yet: the rows are as they were.
      const size_t started = threads_.size();
      EndWorkers();
      throw Exception("Cannot make " + std::to_string(workers_.size()) +
                      " calls at once: thread " + std::to_string(started + 1) +
                      " could not be started (" + e.what() + "); nothing was sent");
    }
    progress_.counts = journal_.CountStates();
    progress_.total = progress_.counts.Total();
    progress_.alreadyDone = progress_.total - progress_.counts[RowState::kPending] -
                            progress_.counts[RowState::kInFlight];
    lastBatch_ = throttle_.Batch();
    lastRate_ = throttle_.Rate();
  }
  ~SendRun() { EndWorkers(); }
  SendRun(const SendRun&) = delete;
  SendRun& operator=(const SendRun&) = delete;

  SendSummary Go() {
    for (;;) {
      if (stop_.stop_requested() && !stopping_) {
        summary_.interrupted = true;
        Stop(StopCause::kStopRequested, "interrupted");
      }
      const Clock::time_point wakeUp = ClaimAndCommit();
      HandOut();
      Tell();
      if (inFlight_ == 0 && (stopping_ || exhausted_)) break;
      Collect(wakeUp);
    }
    summary_.counts = journal_.CountStates();
    progress_.counts = summary_.counts;
    Tell();
    summary_.seconds = progress_.seconds;
    summary_.rate = progress_.rate;
    return summary_;
  }

 private:
  // One commit records the outcomes that came back and the batches about to
  // leave. Returns when to look again.
  Clock::time_point ClaimAndCommit() {
    Clock::time_point wakeUp = Clock::now() + kPoll;
    sqlite::Transaction tx(journal_.Database());
    for (Outcome& outcome : arrived_) Record(outcome);
    arrived_.clear();
    if (stopping_ || holdBack_) WithdrawWaiting();
    holdBack_ = false;
    // Without a rate in force kAheadPerWorker batches may wait for each
    // worker besides the one it sends; under a rate the calls wait for their
    // turn anyway, and nothing is claimed ahead.
    const size_t most = workers_.size() * (throttle_.Rate() == 0 ? 1 + kAheadPerWorker : 1);
    while (!stopping_ && !exhausted_ && inFlight_ < most) {
      if (auto wait = Pace()) {
        wakeUp = std::min(wakeUp, *wait);
        break;
      }
      std::optional<Batch> batch = journal_.ClaimBatch(throttle_.Batch(), Now());
      if (!batch) {
        exhausted_ = true;
        break;
      }
      const auto rows = static_cast<int64_t>(batch->rows.size());
      throttle_.Dispatched(batch->id, rows, Clock::now());
      progress_.counts[RowState::kPending] -= rows;
      progress_.counts[RowState::kInFlight] += rows;
      ++inFlight_;
      leaving_.push_back(std::move(*batch));
    }
    tx.Commit();
    return wakeUp;
  }

  // Batches claimed ahead that no worker has taken go back to pending, as
  // calls that failed before their requests left: after a stop nothing more
  // leaves, and after a busy answer or a cut nothing leaves before the pause
  // at the old size.
  void WithdrawWaiting() {
    for (Batch& batch : exchange_.Withdraw()) {
      const auto rows = static_cast<int64_t>(batch.rows.size());
      journal_.RecordReturned(batch, RowState::kPending, "not sent", std::nullopt,
                              "withdrawn before its request left", Now());
      progress_.counts[RowState::kInFlight] -= rows;
      progress_.counts[RowState::kPending] += rows;
      --inFlight_;
      exhausted_ = false;
    }
  }

  // What was recorded, told once it is committed.
  void Tell() {
    for (const BatchReport& report : reports_) observer_.OnBatch(report);
    reports_.clear();
    if (throttle_.Batch() != lastBatch_ || throttle_.Rate() != lastRate_) {
      // A rate of 0 is no limit: faster than any.
      const auto pace = [](double rate) {
        return rate == 0 ? std::numeric_limits<double>::infinity() : rate;
      };
      const bool slower = throttle_.Batch() < lastBatch_ || pace(throttle_.Rate()) < pace(lastRate_);
      lastBatch_ = throttle_.Batch();
      lastRate_ = throttle_.Rate();
      observer_.OnThrottle({lastBatch_, lastRate_, slower});
    }
    progress_.doneThisRun = summary_.done;
    progress_.seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    progress_.rate = progress_.seconds > 0 ? static_cast<double>(summary_.done) / progress_.seconds : 0;
    observer_.OnProgress(progress_);
  }

  void EndWorkers() {
    exchange_.Close();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  // Only now, with the batches committed in flight, may their requests leave.
  // A hold set by a failed call ends here, once what it leads to (a stop,
  // batches withdrawn) is committed.
  void HandOut() {
    for (Batch& batch : leaving_) exchange_.Put(std::move(batch));
    leaving_.clear();
    exchange_.Release();
  }

  void Collect(Clock::time_point until) {
    arrived_ = exchange_.Collect(until);
    inFlight_ -= arrived_.size();
  }

  // nullopt when a call may leave now; else when it may.
  std::optional<Clock::time_point> Pace() const {
    const auto due = throttle_.Due();
    if (Clock::now() < due) return due;
    return std::nullopt;
  }

  void Record(Outcome& outcome) {
    const auto rows = static_cast<int64_t>(outcome.batch.rows.size());
    reports_.push_back({outcome.kind, outcome.batch.id, rows, outcome.status,
                        outcome.detail});
    progress_.counts[RowState::kInFlight] -= rows;
    progress_.counts[outcome.kind == BatchReport::kSent        ? RowState::kSent
                     : outcome.kind == BatchReport::kUncertain ? RowState::kUncertain
                                                           : RowState::kPending] += rows;
    switch (outcome.kind) {
      case BatchReport::kSent:
        journal_.RecordSent(outcome.batch, outcome.ids, Now());
        summary_.done += rows;
        // More than an int64_t holds is more than any price covers.
        if (__builtin_add_overflow(summary_.partsSent, outcome.parts, &summary_.partsSent))
          summary_.partsSent = std::numeric_limits<int64_t>::max();
        throttle_.Accepted(rows, Clock::now());
        return;
      case BatchReport::kUncertain:
        journal_.RecordReturned(outcome.batch, RowState::kUncertain, "uncertain", std::nullopt,
                                outcome.detail, Now());
        summary_.done += rows;
        Stop(StopCause::kUncertain,
             "a call failed after its request may have reached the service (" + outcome.detail +
             "); its " + std::to_string(rows) + " rows are uncertain");
        return;
      case BatchReport::kNotSent:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "not sent", std::nullopt,
                                outcome.detail, Now());
        exhausted_ = false;
        Stop(StopCause::kNotSent, "a call failed before its request was sent (" + outcome.detail +
             "); its rows are pending");
        return;
      case BatchReport::kNotProcessed:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "not processed", outcome.status,
                                outcome.detail, Now());
        exhausted_ = false;
        RecordNotProcessed(outcome);
        return;
      case BatchReport::kRefused:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "refused", outcome.status,
                                outcome.detail, Now());
        exhausted_ = false;
        if (IsRetryStatus(outcome.status))
          Busy(outcome);
        else
          Stop(StopCause::kRefused, "the service refused a batch: " + std::to_string(outcome.status) + " " +
               outcome.detail + "; its rows are pending");
        return;
    }
  }

  void RecordNotProcessed(const Outcome& outcome) {
    const std::string what = "the service did not process a batch (" + outcome.detail + ")";
    if (outcome.status == kHttpTooManyRequests) {
      Busy(outcome);
    } else if (outcome.status != kHttpContentTooLarge || !throttle_.TooLarge(outcome.batch.id)) {
      Stop(StopCause::kNotProcessed, what + "; its rows are pending");
    } else {
      holdBack_ = true;
    }
  }

  // The refused rows go again after a pause, slower, counted against the
  // rate again.
  void Busy(const Outcome& outcome) {
    const auto now = Clock::now();
    throttle_.Busy(outcome.batch.id, now);
    holdBack_ = true;
    if (throttle_.GivesUp(now))
      Stop(StopCause::kBusy, "the service stayed busy (" + std::to_string(outcome.status) + " " + outcome.detail +
           ") at one message per call; the rows are pending; try 'campaign resume " +
           journal_.Path() + " " + throttle_.Suggestion(now) + "'" +
           (throttle_.AnyAccepted() ? "" : " later"));
  }

  bool IsRetryStatus(int32_t status) const {
    const auto& retry = journal_.Settings().retryStatuses;
    return std::ranges::find(retry, status) != retry.end();
  }

  void Stop(StopCause cause, std::string reason) {
    if (!stopping_) {
      summary_.stopCause = cause;
      summary_.stopReason = std::move(reason);
    }
    stopping_ = true;
  }

  Journal& journal_;
  Observer& observer_;
  std::stop_token stop_;
  Throttle throttle_;
  Exchange exchange_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  SendSummary summary_;
  std::vector<Outcome> arrived_;
  std::vector<Batch> leaving_;
  std::vector<BatchReport> reports_;
  SendProgress progress_;
  const Clock::time_point start_ = Clock::now();
  int64_t lastBatch_ = 0;
  double lastRate_ = 0;
  size_t inFlight_ = 0;
  bool exhausted_ = false, stopping_ = false, holdBack_ = false;
};

}  // namespace

SendSummary SendPending(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
                        const SendOptions& options, Observer& observer, std::stop_token stop) {
  SendRun run(journal, service, apikey, options, observer, std::move(stop));
  return run.Go();
}

}  // namespace tolumbra::campaign
