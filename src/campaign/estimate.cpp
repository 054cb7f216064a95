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

std::optional<int64_t> CreditVerdict::Cost() const {
  if (!pricePerPart) return std::nullopt;
  return parts * *pricePerPart;
}

bool CreditVerdict::Covers() const {
  const auto cost = Cost();
  return !cost || *cost <= credit;
}

CampaignSummary Summarize(Journal& journal) {
  CampaignSummary summary;
  summary.states = journal.CountStates();
  summary.lastStatuses = journal.CountLastStatuses();
  journal.ForEachRow([&](const RowReport& row) { summary.partsSent += CountParts(row.text).parts; },
                     RowState::kSent);
  if (const auto& price = journal.Settings().pricePerPart)
    summary.cost = summary.partsSent * *price;
  return summary;
}

}  // namespace tolumbra::campaign
