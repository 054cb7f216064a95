#include "campaign/sender.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "campaign/exchange.h"
#include "campaign/interrupt.h"
#include "campaign/throttle.h"
#include "campaign/worker.h"

namespace tolumbra::campaign {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// One run of SendPending: the journal is written on this thread only.
class SendRun final {
 public:
  SendRun(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
          const SendOptions& options)
      : journal_(journal),
        throttle_(options.batch, options.rate, options.parallel, options.giveUpAfter,
                  Clock::now()) {
    for (int64_t i = 0; i < std::max<int64_t>(1, options.parallel); ++i)
      workers_.push_back(
          std::make_unique<Worker>(service, apikey, journal.Settings().msgmode,
                                   journal.Settings().unixdate));
    for (auto& worker : workers_)
      threads_.emplace_back([this, w = worker.get()] { w->Run(exchange_); });
  }
  ~SendRun() {
    exchange_.Close();
    for (auto& t : threads_) t.join();
  }
  SendRun(const SendRun&) = delete;
  SendRun& operator=(const SendRun&) = delete;

  SendSummary Go(const ProgressSink& progress) {
    for (;;) {
      if (InterruptGuard::Requested() && !stopping_) {
        summary_.interrupted = true;
        Stop("interrupted");
      }
      const Clock::time_point wakeUp = ClaimAndCommit();
      HandOut();
      if (inFlight_ == 0 && (stopping_ || exhausted_)) break;
      Collect(wakeUp);
      progress(summary_.done + DoneOnArrival());
    }
    progress(summary_.done);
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
    while (!stopping_ && !exhausted_ && inFlight_ < workers_.size()) {
      if (auto wait = Pace()) {
        wakeUp = std::min(wakeUp, *wait);
        break;
      }
      std::optional<Batch> batch = journal_.ClaimBatch(throttle_.Batch(), Now());
      if (!batch) {
        exhausted_ = true;
        break;
      }
      throttle_.Dispatched(batch->id, static_cast<int64_t>(batch->rows.size()), Clock::now());
      ++inFlight_;
      leaving_.push_back(std::move(*batch));
    }
    tx.Commit();
    return wakeUp;
  }

  // Only now, with the batches committed in flight, may their requests leave.
  void HandOut() {
    for (Batch& batch : leaving_) exchange_.Put(std::move(batch));
    leaving_.clear();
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
    switch (outcome.kind) {
      case Outcome::kSent:
        journal_.RecordSent(outcome.batch, outcome.ids, Now());
        summary_.done += rows;
        throttle_.Accepted(rows, Clock::now());
        return;
      case Outcome::kUncertain:
        journal_.RecordReturned(outcome.batch, RowState::kUncertain, "uncertain", std::nullopt,
                                outcome.detail, Now());
        summary_.done += rows;
        Stop("a call failed after its request may have reached the service (" + outcome.detail +
             "); its " + std::to_string(rows) + " rows are uncertain");
        return;
      case Outcome::kNotSent:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "not sent", std::nullopt,
                                outcome.detail, Now());
        exhausted_ = false;
        Stop("a call failed before its request was sent (" + outcome.detail +
             "); its rows are pending");
        return;
      case Outcome::kNotProcessed:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "not processed", outcome.status,
                                outcome.detail, Now());
        exhausted_ = false;
        RecordNotProcessed(outcome);
        return;
      case Outcome::kRefused:
        journal_.RecordReturned(outcome.batch, RowState::kPending, "refused", outcome.status,
                                outcome.detail, Now());
        exhausted_ = false;
        if (IsRetryStatus(outcome.status))
          Busy(outcome);
        else
          Stop("the service refused a batch: " + std::to_string(outcome.status) + " " +
               outcome.detail + "; its rows are pending");
        return;
    }
  }

  void RecordNotProcessed(const Outcome& outcome) {
    const std::string what = "the service did not process a batch (" + outcome.detail + ")";
    if (outcome.status == kHttpTooManyRequests) {
      Busy(outcome);
    } else if (outcome.status != kHttpContentTooLarge || !throttle_.TooLarge(outcome.batch.id)) {
      Stop(what + "; its rows are pending");
    }
  }

  // The refused rows go again after a pause, slower, counted against the
  // rate again.
  void Busy(const Outcome& outcome) {
    const auto now = Clock::now();
    throttle_.Busy(outcome.batch.id, now);
    if (throttle_.GivesUp(now))
      Stop("the service stayed busy (" + std::to_string(outcome.status) + " " + outcome.detail +
           ") at one message per call; the rows are pending; try 'campaign resume " +
           journal_.Path() + " " + throttle_.Suggestion(now) + "'" +
           (throttle_.AnyAccepted() ? "" : " later"));
  }

  bool IsRetryStatus(int32_t status) const {
    const auto& retry = journal_.Settings().retryStatuses;
    return std::ranges::find(retry, status) != retry.end();
  }

  void Stop(std::string reason) {
    if (!stopping_) summary_.stopReason = std::move(reason);
    stopping_ = true;
  }

  // Rows of outcomes come back but not yet recorded that will count as done.
  int64_t DoneOnArrival() const {
    int64_t rows = 0;
    for (const auto& o : arrived_)
      if (o.kind == Outcome::kSent || o.kind == Outcome::kUncertain)
        rows += static_cast<int64_t>(o.batch.rows.size());
    return rows;
  }

  Journal& journal_;
  Throttle throttle_;
  Exchange exchange_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  SendSummary summary_;
  std::vector<Outcome> arrived_;
  std::vector<Batch> leaving_;
  size_t inFlight_ = 0;
  bool exhausted_ = false, stopping_ = false;
};

}  // namespace

SendSummary SendPending(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
                        const SendOptions& options, const ProgressSink& progress) {
  SendRun run(journal, service, apikey, options);
  return run.Go(progress);
}

}  // namespace tolumbra::campaign
