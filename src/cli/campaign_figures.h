#pragma once

// What an operator reads before and after a campaign goes out: the dry run's
// rows, parts, credit and cost, the verdict a priced start acts on, and what
// a cancel did.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "campaign/cancel.h"
#include "campaign/import.h"

namespace tolumbra::cli {

// The account's credit beside a campaign's cost, when a price was given.
struct CreditVerdict {
  int64_t credit = 0;
  std::optional<int64_t> pricePerPart;
  int64_t parts = 0;
  std::optional<int64_t> Cost() const;
  bool Covers() const;  // true without a price: nothing says otherwise
};

void WriteDryRun(const std::string& receivers, const campaign::ImportResult& result,
                 const CreditVerdict& credit, bool json, std::ostream& out);
// The line a priced start refuses with when the credit is short.
std::string ShortCreditText(const CreditVerdict& credit);
void WriteCancel(const campaign::CancelSummary& summary, bool json, std::ostream& out);

}  // namespace tolumbra::cli
