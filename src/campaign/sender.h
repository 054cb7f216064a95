#pragma once

// Sends a campaign's pending rows: batches of receivers in SendArrayByApikey
// calls, several calls at once (each worker thread with a proxy of its own),
// at most a given number of messages per second. All journal writes happen
// on the calling thread, on the journal's one connection: a batch is
// committed in flight before it is handed to a worker, and its outcome is
// committed when the worker brings the answer back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "campaign/journal.h"
#include "contract/contract.h"
#include "service/service_options.h"

namespace tolumbra::campaign {

struct SendOptions {
  int64_t batch = 100;
  int64_t parallel = 4;
  double rate = 0;  // messages per second; 0: no limit
  // How long a busy service may refuse every call at one message per call
  // and the lowest rate before the campaign stops.
  std::chrono::steady_clock::duration giveUpAfter = std::chrono::minutes(1);
};

struct SendSummary {
  int64_t done = 0;          // rows of this run that left pending for good
  bool interrupted = false;  // stopped by a signal
  std::string stopReason;    // why the run stopped early; empty when it ran out of rows
};

// Told how many rows of this run are done (sent, or left uncertain) as calls
// come back; the last time with the summary's count.
using ProgressSink = std::function<void(int64_t done)>;

// Each worker's proxy is made from `service` on the calling thread; its hooks
// are then called on the workers' threads.
SendSummary SendPending(Journal& journal, const ServiceOptions& service, const std::u16string& apikey,
                        const SendOptions& options, const ProgressSink& progress);

}  // namespace tolumbra::campaign
