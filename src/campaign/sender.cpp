#include "campaign/sender.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "campaign/interrupt.h"
#include "service/service_proxy.h"
#include "platform/utf.h"

namespace tolumbra::campaign {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kRetryPause = std::chrono::seconds(1);
constexpr int kMaxRetriesInARow = 30;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// What became of one call.
struct Outcome {
  enum Kind { kSent, kRefused, kNotSent, kUncertain } kind = kNotSent;
  Batch batch;
  std::vector<int64_t> ids;
  int32_t status = 0;
  std::string detail;  // the service's status text or the error's message
};

// Batches go to the workers and outcomes come back through here.
class Exchange final {
 public:
  void Put(Batch batch) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(batch));
    }
    jobReady_.notify_one();
  }
  std::optional<Batch> Take() {
    std::unique_lock lock(mutex_);
    jobReady_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    Batch batch = std::move(jobs_.front());
    jobs_.pop_front();
    return batch;
  }
  // Batches not yet taken stay unsent (their rows stay in flight, and so
  // uncertain at the next resume): after a failure nothing more leaves.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      jobs_.clear();
    }
    jobReady_.notify_all();
  }
  void Report(Outcome outcome) {
    {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
    }
    outcomeReady_.notify_one();
  }
  // Outcomes that have arrived by `until`.
  std::vector<Outcome> Collect(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    outcomeReady_.wait_until(lock, until, [&] { return !outcomes_.empty(); });
    std::vector<Outcome> out(std::make_move_iterator(outcomes_.begin()),
                             std::make_move_iterator(outcomes_.end()));
    outcomes_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable jobReady_, outcomeReady_;
  std::deque<Batch> jobs_;
  std::deque<Outcome> outcomes_;
  bool closed_ = false;
};

class Worker final {
 public:
  Worker(const ProxyMaker& makeProxy, const std::u16string& apikey, int64_t msgmode)
      : soap_(makeProxy(rio_)), apikey_(apikey), msgmode_(static_cast<int32_t>(msgmode)) {}

  void Run(Exchange& exchange) {
    // Signals are for the coordinating thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    while (auto batch = exchange.Take()) exchange.Report(Call(std::move(*batch)));
  }

 private:
  Outcome Call(Batch batch) {
    Outcome outcome;
    ArrayOfString senders, messages, receptors;
    ArrayOfInt modes(batch.rows.size(), msgmode_);
    for (const auto& row : batch.rows) {
      senders.push_back(Utf8ToUtf16(row.sender));
      messages.push_back(Utf8ToUtf16(row.message));
      receptors.push_back(Utf8ToUtf16(row.receiver));
    }
    int32_t status = 0;
    std::u16string statusmessage;
    try {
      outcome.ids = soap_->SendArrayByApikey(apikey_, senders, messages, receptors, 0, modes,
                                             status, statusmessage);
      outcome.status = status;
      outcome.detail = Utf16ToUtf8(statusmessage);
      if (status != 0) {
        outcome.kind = Outcome::kRefused;
      } else if (outcome.ids.size() != batch.rows.size()) {
        outcome.kind = Outcome::kUncertain;
        outcome.detail = "the answer holds " + std::to_string(outcome.ids.size()) +
                         " message identifiers for " + std::to_string(batch.rows.size()) +
                         " receivers";
      } else {
        outcome.kind = Outcome::kSent;
      }
    } catch (const std::exception& e) {
      // The pipeline clears the flag when a call starts: a call that failed
      // before its POST (the description, the request) reports nothing sent.
      const bool mayHaveArrived = RequestMayHaveArrived(*rio_);
      outcome.kind = mayHaveArrived ? Outcome::kUncertain : Outcome::kNotSent;
      outcome.detail = e.what();
    }
    outcome.batch = std::move(batch);
    return outcome;
  }

  std::shared_ptr<THTTPRIO> rio_;
  std::shared_ptr<v1Soap> soap_;
  std::u16string apikey_;
  int32_t msgmode_;
};

bool IsRetryStatus(const CampaignSettings& settings, int32_t status) {
  return std::ranges::find(settings.retryStatuses, status) != settings.retryStatuses.end();
}

}  // namespace

SendSummary SendPending(Journal& journal, const ProxyMaker& makeProxy, const std::u16string& apikey,
                        const SendOptions& options, const ProgressSink& progress) {
  const CampaignSettings& settings = journal.Settings();
  // A batch is one call: at a low rate it must not be a burst above the rate.
  int64_t batchSize = std::max<int64_t>(1, options.batch);
  if (options.rate > 0)
    batchSize =
        std::min<int64_t>(batchSize, std::max<int64_t>(1, static_cast<int64_t>(options.rate)));

  std::vector<std::unique_ptr<Worker>> workers;
  for (int64_t i = 0; i < std::max<int64_t>(1, options.parallel); ++i)
    workers.push_back(std::make_unique<Worker>(makeProxy, apikey, settings.msgmode));
  Exchange exchange;
  std::vector<std::thread> threads;
  for (auto& worker : workers)
    threads.emplace_back([&exchange, w = worker.get()] { w->Run(exchange); });
  struct Joiner {
    Exchange& exchange;
    std::vector<std::thread>& threads;
    ~Joiner() {
      exchange.Close();
      for (auto& t : threads) t.join();
    }
  } joiner{exchange, threads};

  SendSummary summary;
  const auto start = Clock::now();
  int64_t dispatched = 0;  // messages handed out, for the rate
  size_t inFlight = 0;
  bool exhausted = false, stopping = false;
  int retriesInARow = 0;
  Clock::time_point pauseUntil = start;

  auto stop = [&](std::string reason) {
    if (!stopping) summary.stopReason = std::move(reason);
    stopping = true;
  };

  auto Record = [&](Outcome& outcome) {
    const auto rows = static_cast<int64_t>(outcome.batch.rows.size());
    switch (outcome.kind) {
      case Outcome::kSent:
        journal.RecordSent(outcome.batch, outcome.ids, Now());
        summary.done += rows;
        retriesInARow = 0;
        break;
      case Outcome::kUncertain:
        journal.RecordReturned(outcome.batch, RowState::kUncertain, "uncertain", std::nullopt,
                               outcome.detail, Now());
        summary.done += rows;
        stop("a call failed after its request may have reached the service (" + outcome.detail +
             "); its " + std::to_string(rows) + " rows are uncertain");
        break;
      case Outcome::kNotSent:
        journal.RecordReturned(outcome.batch, RowState::kPending, "not sent", std::nullopt,
                               outcome.detail, Now());
        exhausted = false;
        stop("a call failed before its request was sent (" + outcome.detail +
             "); its rows are pending");
        break;
      case Outcome::kRefused:
        journal.RecordReturned(outcome.batch, RowState::kPending, "refused", outcome.status,
                               outcome.detail, Now());
        exhausted = false;
        if (IsRetryStatus(settings, outcome.status) && ++retriesInARow <= kMaxRetriesInARow) {
          // What was refused goes again after a pause, counted against the rate again.
          pauseUntil = Clock::now() + kRetryPause;
          break;
        }
        stop("the service refused a batch: " + std::to_string(outcome.status) + " " +
             outcome.detail + "; its rows are pending");
        break;
    }
  };
  // Rows of outcomes not yet recorded that will count as done.
  auto Finished = [](const std::vector<Outcome>& arrived) {
    int64_t rows = 0;
    for (const auto& o : arrived)
      if (o.kind == Outcome::kSent || o.kind == Outcome::kUncertain)
        rows += static_cast<int64_t>(o.batch.rows.size());
    return rows;
  };
  std::vector<Outcome> outcomes;
  std::vector<Batch> leaving;
  for (;;) {
    if (InterruptGuard::Requested() && !stopping) {
      summary.interrupted = true;
      stop("interrupted");
    }
    Clock::time_point wakeUp = Clock::now() + kPoll;
    {
      // One commit records what came back and what is about to leave.
      sqlite::Transaction tx(journal.Database());
      for (Outcome& outcome : outcomes) Record(outcome);
      outcomes.clear();
      while (!stopping && !exhausted && inFlight < workers.size()) {
        const auto now = Clock::now();
        if (now < pauseUntil) {
          wakeUp = std::min(wakeUp, pauseUntil);
          break;
        }
        if (options.rate > 0) {
          const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(dispatched / options.rate));
          if (now < due) {
            wakeUp = std::min(wakeUp, due);
            break;
          }
        }
        std::optional<Batch> batch = journal.ClaimBatch(batchSize, Now());
        if (!batch) {
          exhausted = true;
          break;
        }
        dispatched += static_cast<int64_t>(batch->rows.size());
        ++inFlight;
        leaving.push_back(std::move(*batch));
      }
      tx.Commit();
    }
    // Only now, with the batches committed in flight, may their requests leave.
    for (Batch& batch : leaving) exchange.Put(std::move(batch));
    leaving.clear();
    if (inFlight == 0 && (stopping || exhausted)) break;
    outcomes = exchange.Collect(wakeUp);
    inFlight -= outcomes.size();
    progress(summary.done + Finished(outcomes));
  }
  progress(summary.done);
  return summary;
}

}  // namespace tolumbra::campaign
