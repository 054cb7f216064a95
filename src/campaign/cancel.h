#pragma once

// Calls a campaign off: rows not yet sent are cancelled in the journal, and
// for a scheduled campaign the service is asked (CancelByApikey, in batches)
// to take back the messages it accepted and still holds.

#include <cstdint>
#include <string>

#include "campaign/journal.h"
#include "contract/contract.h"

namespace tolumbra::campaign {

struct CancelSummary {
  int64_t pendingCancelled = 0;  // rows that were never sent
  int64_t asked = 0;             // sent messages the service was asked to take back
  int64_t takenBack = 0;         // of them, the ones it cancelled
  int64_t kept = 0;              // and the ones it could not (their rows say why)
  std::string stopReason;        // why asking stopped early; empty when it asked for all
};

// The journal must be taken over by this run. `ask` is null for a campaign
// that was not scheduled: nothing it sent can be called back.
CancelSummary CancelCampaign(Journal& journal, v1Soap* ask, const std::u16string& apikey,
                             int64_t batch, int64_t now);

}  // namespace tolumbra::campaign
