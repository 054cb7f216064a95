#include "campaign/track.h"

#include <chrono>
#include <thread>

#include "campaign/clock.h"
#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::campaign {

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration Duration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One GetStatusByApikey request for `rows` (line, message identifier), its
// answers recorded in one commit.
void AskAbout(Journal& journal, v1Soap& soap, const std::u16string& apikey,
              const std::vector<std::pair<int64_t, int64_t>>& rows, TrackRound& round,
              TrackSummary& summary) {
  ArrayOfLong ids;
  for (const auto& row : rows) ids.push_back(row.second);
  int32_t status = 0;
  std::u16string statusmessage;
  ArrayOfInt statuses = soap.GetStatusByApikey(apikey, ids, status, statusmessage);
  if (status != StatusCode(ServiceStatus::Ok))
    throw Exception("The service refused the status request: " + std::to_string(status) + " " +
                    Utf16ToUtf8(statusmessage));
  if (statuses.size() != ids.size())
    throw Exception("The service answered " + std::to_string(statuses.size()) +
                    " statuses for " + std::to_string(ids.size()) + " identifiers");
  const int64_t now = Now();
  sqlite::Transaction tx(journal.Database());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (journal.RecordStatus(rows[i].first, statuses[i], now)) ++summary.changes;
    ++round.statuses[statuses[i]];
  }
  tx.Commit();
  round.asked += static_cast<int64_t>(rows.size());
}

// Every row still followed, a batch at a time, in line order.
void Round(Journal& journal, v1Soap& soap, const std::u16string& apikey,
           const TrackProgress& progress, const std::stop_token& stop, TrackSummary& summary) {
  TrackRound round;
  round.round = ++summary.rounds;
  round.followed = journal.CountUnfinished();
  int64_t afterLine = 0;
  for (;;) {
    auto rows = journal.Unfinished(afterLine, journal.Settings().batch);
    if (rows.empty()) break;
    AskAbout(journal, soap, apikey, rows, round, summary);
    if (progress) progress(round);
    afterLine = rows.back().first;
    if (stop.stop_requested()) break;
  }
}

// Waits until `next`; false when a stop is asked for.
bool WaitUntil(Clock::time_point next, const std::stop_token& stop) {
  while (Clock::now() < next && !stop.stop_requested())
    std::this_thread::sleep_for(
        std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(100)));
  return !stop.stop_requested();
}

}  // namespace

TrackSummary Track(Journal& journal, v1Soap& soap, const std::u16string& apikey,
                   const TrackOptions& options, const TrackProgress& progress,
                   std::stop_token stop) {
  const auto end = Clock::now() + Duration(options.forSeconds);
  TrackSummary summary;
  for (;;) {
    Round(journal, soap, apikey, progress, stop, summary);
    summary.unfinished = journal.CountUnfinished();
    if (summary.unfinished == 0 || stop.stop_requested()) break;
    const auto next = Clock::now() + Duration(options.every);
    if (next >= end || !WaitUntil(next, stop)) break;
  }
  summary.interrupted = stop.stop_requested();
  return summary;
}

}  // namespace tolumbra::campaign
