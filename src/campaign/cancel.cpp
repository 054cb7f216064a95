#include "campaign/cancel.h"

#include <vector>

#include "platform/utf.h"

namespace tolumbra::campaign {

namespace {

constexpr int32_t kCancelled = StatusCode(DeliveryStatus::Cancelled);
constexpr int32_t kOk = StatusCode(ServiceStatus::Ok);
constexpr int32_t kNotCancellable = StatusCode(ServiceStatus::NotCancellable);

std::string IdsText(const std::vector<std::pair<int64_t, int64_t>>& rows) {
  return std::to_string(rows.front().second) +
         (rows.size() > 1 ? "-" + std::to_string(rows.back().second) : "");
}

// One CancelByApikey call and its answer, recorded in one transaction.
// Returns why asking must stop, or an empty text.
std::string AskOnce(Journal& journal, v1Soap& soap, const std::u16string& apikey,
                    const std::vector<std::pair<int64_t, int64_t>>& rows, int64_t now,
                    CancelSummary& summary) {
  ArrayOfLong ids;
  for (const auto& row : rows) ids.push_back(row.second);
  int32_t status = 0;
  std::u16string statusmessage;
  ArrayOfInt after;
  std::string failure;
  try {
    after = soap.CancelByApikey(apikey, ids, status, statusmessage);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const std::string text = Utf16ToUtf8(statusmessage);
  sqlite::Transaction tx(journal.Database());
  summary.asked += static_cast<int64_t>(rows.size());
  std::string stop;
  // Status 10 says some could not be cancelled, and still lists each one's
  // status after the cancel; any other refusal lists nothing.
  if (failure.empty() && (status == kOk || status == kNotCancellable) && after.size() != rows.size())
    failure = "the answer holds " + std::to_string(after.size()) + " statuses for " +
              std::to_string(rows.size()) + " messages";
  if (failure.empty() && status != kOk && status != kNotCancellable)
    failure = "the service refused: " + std::to_string(status) + " " + text;
  if (!failure.empty()) {
    for (const auto& row : rows)
      journal.SetReason(row.first, "the cancel was not done: " + failure);
    summary.kept += static_cast<int64_t>(rows.size());
    journal.AddHistory("cancel answer", "messages " + IdsText(rows) + ": " + failure, now);
    stop = failure;
  } else {
    int64_t taken = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (after[i] == kCancelled) {
        journal.RecordCancelled(rows[i].first, after[i], now);
        ++taken;
        continue;
      }
      journal.RecordStatus(rows[i].first, after[i], now);
      journal.SetReason(rows[i].first, "the service could not cancel it (" +
                                           std::to_string(status) + " " + text +
                                           "); its status is " + std::to_string(after[i]));
    }
    summary.takenBack += taken;
    summary.kept += static_cast<int64_t>(rows.size()) - taken;
    journal.AddHistory("cancel answer",
                       "messages " + IdsText(rows) + ": " + std::to_string(status) + " " + text +
                           "; " + std::to_string(taken) + " of " + std::to_string(rows.size()) +
                           " cancelled",
                       now);
  }
  tx.Commit();
  return stop;
}

}  // namespace

CancelSummary CancelCampaign(Journal& journal, v1Soap* ask, const std::u16string& apikey,
                             int64_t batch, int64_t now) {
  CancelSummary summary;
  summary.pendingCancelled = journal.CancelPending(now);
  if (!ask) return summary;
  int64_t after = 0;
  for (;;) {
    const auto rows = journal.Unfinished(after, batch);
    if (rows.empty()) break;
    after = rows.back().first;
    summary.stopReason = AskOnce(journal, *ask, apikey, rows, now, summary);
    if (!summary.stopReason.empty()) break;
  }
  return summary;
}

}  // namespace tolumbra::campaign
