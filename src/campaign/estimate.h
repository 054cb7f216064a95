#pragma once

// What a campaign will send and cost, found before anything is sent, and
// what it has sent and cost so far.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "campaign/import.h"
#include "campaign/journal.h"
#include "contract/contract.h"

namespace tolumbra::campaign {

// Reads and checks the receivers file exactly as a start does, into a
// journal no file keeps: nothing is written and nothing is sent.
ImportResult DryRun(const std::string& path, const CampaignSettings& settings,
                    const ImportOptions& options, const std::function<void(const BadRow&)>& onBad);

// The account's credit in Rials (RemainCreditByApiKey). Fails with Exception
// when the service refuses.
int64_t AskCredit(v1Soap& soap, const std::u16string& apikey);

// The account's credit beside a campaign's cost, when a price was given.
struct CreditVerdict {
  int64_t credit = 0;
  std::optional<int64_t> pricePerPart;
  int64_t parts = 0;
  std::optional<int64_t> Cost() const;
  bool Covers() const;  // true without a price: nothing says otherwise
};

struct CampaignSummary {
  StateCounts states;
  // Sent rows by last delivery status (nullopt: none seen yet).
  std::vector<std::pair<std::optional<int64_t>, int64_t>> lastStatuses;
  int64_t partsSent = 0;
  std::optional<int64_t> cost;  // of the parts sent, for a priced campaign
  // The cost of a priced campaign is more than an int64_t holds: `cost` is
  // nullopt.
  bool costTooLarge = false;
};

// `parts` at `pricePerPart` Rials each; nullopt when that is more than an
// int64_t holds.
std::optional<int64_t> CostOf(int64_t parts, int64_t pricePerPart);

CampaignSummary Summarize(Journal& journal);

}  // namespace tolumbra::campaign
