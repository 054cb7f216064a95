#include "cli/campaign_progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace tolumbra::cli {
namespace {

TEST(CampaignProgress, OnATerminalOneLineIsRewrittenInPlaceAndEndedOnce) {
  std::ostringstream err;
  Progress progress(err, true, 10);
  progress.Update(3);  // too soon after the start to be worth a write
  EXPECT_EQ(err.str(), "");
  progress.Update(10);  // the last one always shows
  progress.Finish(10);
  EXPECT_TRUE(std::regex_match(
      err.str(), std::regex("\rcampaign: 10 of 10 rows done, [0-9]+ messages/s\033\\[K\n")))
      << err.str();
}

TEST(CampaignProgress, WithoutATerminalItWritesWholeLinesAndNoControlCharacters) {
  std::ostringstream err;
  Progress progress(err, false, 4);
  progress.Update(1);
  progress.Update(4);
  progress.Update(4);  // unchanged: not repeated
  progress.Finish(4);
  EXPECT_TRUE(
      std::regex_match(err.str(), std::regex("campaign: 4 of 4 rows done, [0-9]+ messages/s\n")))
      << err.str();
}

TEST(CampaignProgress, OnResumeItCountsTheWholeCampaignAndEndsWithTheRunsFinalCount) {
  std::ostringstream err;
  // 1000 rows, 600 done by earlier runs; this run stops after 150 more.
  Progress progress(err, false, 1000, 600);
  progress.Update(100);  // too soon for a line
  progress.Finish(150);
  EXPECT_TRUE(std::regex_match(
      err.str(), std::regex("campaign: 750 of 1000 rows done, [0-9]+ messages/s(, [0-9:]+ left)?\n")))
      << err.str();
}

TEST(CampaignProgress, NothingLeftToSendWritesNothing) {
  std::ostringstream err;
  Progress progress(err, true, 5, 5);
  progress.Update(0);
  progress.Finish(0);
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
