#include "cli/campaign_progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tolumbra::cli {
namespace {

using campaign::RowState;

// Where a run stands: rows by state, and its rate.
campaign::SendProgress Standing(int64_t pending, int64_t sent, double rate = 0,
                                int64_t alreadyDone = 0, int64_t uncertain = 0,
                                int64_t skipped = 0, int64_t excluded = 0) {
  campaign::SendProgress p;
  p.counts[RowState::kPending] = pending;
  p.counts[RowState::kSent] = sent;
  p.counts[RowState::kUncertain] = uncertain;
  p.counts[RowState::kSkipped] = skipped;
  p.counts[RowState::kExcluded] = excluded;
  p.total = p.counts.Total();
  p.alreadyDone = alreadyDone;
  p.rate = rate;
  return p;
}

TEST(CampaignProgress, OnATerminalOneLineIsRewrittenInPlaceAndEndedOnce) {
  std::ostringstream err;
  Progress progress(err, true);
  progress.Update(Standing(7, 3, 30));  // too soon after the start to be worth a write
  EXPECT_EQ(err.str(), "");
  progress.Update(Standing(0, 10, 25.9));  // the last one always shows
  progress.Finish();
  EXPECT_EQ(err.str(), "\rcampaign: sent 10 of 10 rows to send, 25 messages/s\033[K\n");
}

TEST(CampaignProgress, WithoutATerminalItWritesWholeLinesAndEndsWithTheLastFigures) {
  std::ostringstream err;
  Progress progress(err, false);
  progress.Update(Standing(3, 1, 4));   // too soon
  progress.Update(Standing(1, 3, 6));   // too soon: kept for the end
  progress.Finish();
  EXPECT_EQ(err.str(), "campaign: sent 3 of 4 rows to send, 6 messages/s, 0:00 left\n");
}

// The line counts as the summary does: rows sent of the rows to send, the
// others apart, and the rate as the summary writes it.
TEST(CampaignProgress, CountsSentRowsOfTheRowsToSendAndTheOthersApart) {
  const struct {
    campaign::SendProgress progress;
    std::string line;
  } cases[] = {
      {Standing(0, 3, 888.9, 0, 0, 1), "campaign: sent 3 of 3 rows to send (1 skipped), 888 messages/s"},
      {Standing(50, 40, 10, 0, 10, 2, 5),
       "campaign: sent 40 of 100 rows to send (10 uncertain, 2 skipped, 5 excluded), 10 messages/s, "
       "0:05 left"},
      {Standing(7200, 0, 2), "campaign: sent 0 of 7200 rows to send, 2 messages/s, 1:00:00 left"},
      {Standing(5, 0, 0), "campaign: sent 0 of 5 rows to send, 0 messages/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Progress::Text(c.progress), c.line);
}

TEST(CampaignProgress, NothingLeftToSendWritesNothing) {
  std::ostringstream err;
  Progress progress(err, true);
  progress.Update(Standing(0, 5, 0, 5));
  progress.Finish();
  EXPECT_EQ(err.str(), "");
}

TEST(CampaignTrackLine, ShowsTheRoundTheRowsAskedAndTheStatusesSeen) {
  std::ostringstream err;
  TrackLine line(err, false);
  campaign::TrackRound round;
  round.round = 2;
  round.followed = 300;
  round.asked = 100;
  round.statuses = {{1, 60}, {3, 40}};
  line.Update(round);  // too soon: kept for the end
  EXPECT_EQ(err.str(), "");
  round.asked = 300;
  round.statuses = {{1, 160}, {2, 100}, {3, 40}};
  line.Update(round);  // the round's last request always shows
  line.Finish();
  EXPECT_EQ(err.str(), "track: round 2, 300 of 300 rows asked; statuses 1: 160, 2: 100, 3: 40\n");
}

}  // namespace
}  // namespace tolumbra::cli
