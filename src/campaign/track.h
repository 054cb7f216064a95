#pragma once

// Follows the delivery of a campaign's sent messages: asks GetStatusByApikey
// for the identifiers whose last status is not final, a batch at a time, and
// records every change.

#include <cstdint>
#include <string>

#include "campaign/journal.h"
#include "contract/contract.h"

namespace tolumbra::campaign {

struct TrackOptions {
  double every = 10;        // seconds between rounds
  double forSeconds = 600;  // ends after this long
};

struct TrackSummary {
  int64_t rounds = 0;
  int64_t changes = 0;
  int64_t unfinished = 0;  // left to follow at the end
  bool interrupted = false;
};

// Fails with Exception when the service refuses a request or answers with a
// different number of statuses than identifiers asked for.
TrackSummary Track(Journal& journal, v1Soap& soap, const std::u16string& apikey,
                   const TrackOptions& options);

}  // namespace tolumbra::campaign
