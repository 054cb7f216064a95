#include "campaign/track.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "campaign/interrupt.h"
#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::campaign {

TrackSummary Track(Journal& journal, v1Soap& soap, const std::u16string& apikey,
                   const TrackOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.forSeconds));
  const auto every =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.every));
  TrackSummary summary;
  for (;;) {
    ++summary.rounds;
    int64_t afterLine = 0;
    for (;;) {
      auto rows = journal.Unfinished(afterLine, journal.Settings().batch);
      if (rows.empty()) break;
      ArrayOfLong ids;
      for (const auto& row : rows) ids.push_back(row.second);
      int32_t status = 0;
      std::u16string statusmessage;
      ArrayOfInt statuses = soap.GetStatusByApikey(apikey, ids, status, statusmessage);
      if (status != 0)
        throw Exception("The service refused the status request: " + std::to_string(status) + " " +
                        Utf16ToUtf8(statusmessage));
      if (statuses.size() != ids.size())
        throw Exception("The service answered " + std::to_string(statuses.size()) +
                        " statuses for " + std::to_string(ids.size()) + " identifiers");
      const auto now = static_cast<int64_t>(std::time(nullptr));
      sqlite::Transaction tx(journal.Database());
      for (size_t i = 0; i < rows.size(); ++i)
        if (journal.RecordStatus(rows[i].first, statuses[i], now)) ++summary.changes;
      tx.Commit();
      afterLine = rows.back().first;
      if (InterruptGuard::Requested()) break;
    }
    summary.unfinished = journal.CountUnfinished();
    if (summary.unfinished == 0 || InterruptGuard::Requested()) break;
    const auto next = Clock::now() + every;
    if (next >= end) break;
    while (Clock::now() < next && !InterruptGuard::Requested())
      std::this_thread::sleep_for(
          std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(100)));
    if (InterruptGuard::Requested()) break;
  }
  summary.interrupted = InterruptGuard::Requested();
  return summary;
}

}  // namespace tolumbra::campaign
