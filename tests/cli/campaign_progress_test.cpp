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
  progress.Finish();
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
  progress.Finish();
  EXPECT_TRUE(
      std::regex_match(err.str(), std::regex("campaign: 4 of 4 rows done, [0-9]+ messages/s\n")))
      << err.str();
}

}  // namespace
}  // namespace tolumbra::cli
