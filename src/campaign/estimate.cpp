#include "campaign/estimate.h"

#include "campaign/parts.h"
#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::campaign {

ImportResult DryRun(const std::string& path, const CampaignSettings& settings,
                    const ImportOptions& options, const std::function<void(const BadRow&)>& onBad) {
  Journal scratch = Journal::CreateScratch(settings, Target{});
  return ImportReceivers(scratch, path, options, onBad);
}

int64_t AskCredit(v1Soap& soap, const std::u16string& apikey) {
  int32_t status = 0;
  std::u16string statusmessage;
  const int64_t credit = soap.RemainCreditByApiKey(apikey, status, statusmessage);
  if (status != StatusCode(ServiceStatus::Ok))
    throw Exception("the service did not tell the credit: " + std::to_string(status) + " " +
                    Utf16ToUtf8(statusmessage));
  return credit;
}

std::optional<int64_t> CostOf(int64_t parts, int64_t pricePerPart) {
  int64_t cost = 0;
  if (__builtin_mul_overflow(parts, pricePerPart, &cost)) return std::nullopt;
  return cost;
}

std::optional<int64_t> CreditVerdict::Cost() const {
  if (!pricePerPart) return std::nullopt;
  // A cost beyond what an int64_t holds is more than any credit.
  return CostOf(parts, *pricePerPart).value_or(std::numeric_limits<int64_t>::max());
}

bool CreditVerdict::Covers() const {
  const auto cost = Cost();
  return !cost || *cost <= credit;
}

CampaignSummary Summarize(Journal& journal) {
  CampaignSummary summary;
  summary.states = journal.CountStates();
  summary.lastStatuses = journal.CountLastStatuses();
  journal.ForEachRow(
      [&](const RowReport& row) {
        if (__builtin_add_overflow(summary.partsSent, CountParts(row.text).parts,
                                   &summary.partsSent))
          throw Exception("Journal " + journal.Path() +
                          ": its sent parts are more than a 64-bit count holds");
      },
      RowState::kSent);
  if (const auto& price = journal.Settings().pricePerPart) {
    summary.cost = CostOf(summary.partsSent, *price);
    summary.costTooLarge = !summary.cost;
  }
  return summary;
}

}  // namespace tolumbra::campaign
