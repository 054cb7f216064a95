#pragma once

// What an operator reads before and after a campaign goes out: the bad rows
// summed up, the dry run's rows, parts, credit, cost and the texts of its
// first rows, the verdict a priced start acts on, and what a cancel did.

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "campaign/bad_rows.h"
#include "campaign/cancel.h"
#include "campaign/estimate.h"
#include "campaign/import.h"

namespace tolumbra::cli {

using campaign::CreditVerdict;

// The bad rows of `receivers` as the import finds them: counted by kind with
// the first few of each kept, and every one written to the CSV file `file`
// (line, receiver, kind, reason) when one is named. Fails with Exception
// when the file cannot be written.
class BadRowOutput final {
 public:
  BadRowOutput(std::string receivers, std::optional<std::string> file);

  void Add(const campaign::BadRow& row);
  // The counts by kind and the first rows of each on `err`, and where the
  // rest are; once, however often it is called.
  void Finish(std::ostream& err);
  const campaign::BadRowTally& Tally() const { return tally_; }

 private:
  std::string receivers_;
  std::optional<std::string> file_;
  std::ofstream csv_;
  campaign::BadRowTally tally_;
  bool finished_ = false;
};

void WriteDryRun(const std::string& receivers, const campaign::ImportResult& result,
                 const campaign::BadRowTally& bad, const CreditVerdict& credit,
                 std::optional<int64_t> scheduledFor, bool json,
                 std::ostream& out);
// The line a priced start refuses with when the credit is short.
std::string ShortCreditText(const CreditVerdict& credit);
void WriteCancel(const campaign::CancelSummary& summary, bool json, std::ostream& out);

}  // namespace tolumbra::cli
