#pragma once

// Sends a campaign's pending rows: batches of receivers in SendArrayByApikey
// calls, several calls at once (each worker thread with a proxy of its own),
// at most a given number of messages per second. All journal writes happen
// on the calling thread, on the journal's one connection: a batch is
// committed in flight before it is handed to a worker, and its outcome is
// committed when the worker brings the answer back; one commit records the
// outcomes that came back and claims the workers' next batches. Nothing is
// claimed ahead of a worker's answer (see kAheadPerWorker), so that a kill
// leaves no more rows uncertain than the calls under way.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "campaign/journal.h"
#include "campaign/limits.h"
#include "campaign/observer.h"
#include "contract/contract.h"
#include "service/service_options.h"

namespace tolumbra::campaign {

struct SendOptions {
  int64_t batch = limits::kDefaultBatch;
  int64_t parallel = limits::kDefaultParallel;
  double rate = 0;  // messages per second; 0: no limit
  // How long a busy service may refuse every call at one message per call
  // and the lowest rate before the campaign stops.
  std::chrono::steady_clock::duration giveUpAfter =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(limits::kDefaultGiveUpAfterSeconds));
};

// Why a sending run ended before it ran out of rows.
enum class StopCause {
  kNone,           // it ran out of rows
  kStopRequested,  // a stop was asked for
  kUncertain,      // a call failed after its request may have reached the service
  kNotSent,        // a call failed before its request was sent
  kRefused,        // the service refused a batch (not as busy)
  kNotProcessed,   // an HTTP refusal that says the request was not processed
  kBusy,           // the service stayed busy at one message per call
};

struct SendSummary {
  int64_t done = 0;            // rows of this run that left pending for good
  bool interrupted = false;    // stopped because a stop was asked for
  StopCause stopCause = StopCause::kNone;
  std::string stopReason;      // why the run stopped early, in words; empty when it ran out of rows
  StateCounts counts;          // the journal's rows by state at the end
  int64_t partsSent = 0;       // the SMS parts of the rows this run sent
  double seconds = 0, rate = 0;  // how long the run took, and its messages per second
};

// Each worker's proxy is made from `service` on the calling thread; its hooks
// are then called on the workers' threads. `observer` is told on this
// thread. A stop asked for through `stop` lets the calls in flight come back
// and be recorded, and sends nothing more. Fails with Exception, every row
// as it was, when the workers' threads cannot be started.
SendSummary SendPending(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
                        const SendOptions& options, Observer& observer, std::stop_token stop = {});

}  // namespace tolumbra::campaign
