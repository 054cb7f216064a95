#pragma once

// Follows the delivery of a campaign's sent messages: asks GetStatusByApikey
// for the identifiers whose last status is not final, a batch at a time, and
// records every change.

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>

#include "campaign/journal.h"
#include "campaign/limits.h"
#include "contract/contract.h"

namespace tolumbra::campaign {

struct TrackOptions {
  double every = limits::kDefaultTrackEverySeconds;     // seconds between rounds
  double forSeconds = limits::kDefaultTrackForSeconds;  // ends after this long
};

struct TrackSummary {
  int64_t rounds = 0;
  int64_t changes = 0;
  int64_t unfinished = 0;  // left to follow at the end
  bool interrupted = false;  // a stop was asked for
};

// Where a round of status requests stands, after each request.
struct TrackRound {
  int64_t round = 0;
  int64_t followed = 0;  // rows followed in this round
  int64_t asked = 0;     // of them, asked about so far
  std::map<int32_t, int64_t> statuses;  // statuses answered so far in this round, by count
};
using TrackProgress = std::function<void(const TrackRound&)>;

// Fails with Exception when the service refuses a request or answers with a
// different number of statuses than identifiers asked for. A stop asked for
// ends it after the request in progress.
TrackSummary Track(Journal& journal, v1Soap& soap, const std::u16string& apikey,
                   const TrackOptions& options, const TrackProgress& progress = {},
                   std::stop_token stop = {});

}  // namespace tolumbra::campaign
