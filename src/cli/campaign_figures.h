#pragma once

// What an operator reads before and after a campaign goes out: the dry run's
// rows, parts, credit and cost, the verdict a priced start acts on, and what
// a cancel did.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "campaign/cancel.h"
#include "campaign/estimate.h"
#include "campaign/import.h"

namespace tolumbra::cli {

using campaign::CreditVerdict;

// `scheduledFor`: the delivery time asked for (Unix seconds), if any.
void WriteDryRun(const std::string& receivers, const campaign::ImportResult& result,
                 const CreditVerdict& credit, std::optional<int64_t> scheduledFor, bool json,
                 std::ostream& out);
// The line a priced start refuses with when the credit is short.
std::string ShortCreditText(const CreditVerdict& credit);
void WriteCancel(const campaign::CancelSummary& summary, bool json, std::ostream& out);

}  // namespace tolumbra::cli
