#pragma once

// One run function per campaign command, each in its own file
// (campaign_start.cpp, campaign_resume.cpp, ...), beside the Bind of its
// options: it turns them into the front door's options, calls it, and prints
// the result. The exit status is returned; usage errors are thrown.

#include "cli/campaign_context.h"
#include "cli/campaign_line.h"

namespace tolumbra::cli {

// The dry run as well.
int RunCampaignStart(const CampaignLine& line, const StartArgs& args, const CampaignContext& ctx);
int RunCampaignResume(const CampaignLine& line, const ResumeArgs& args, const CampaignContext& ctx);
int RunCampaignTrack(const CampaignLine& line, const TrackArgs& args, const CampaignContext& ctx);
int RunCampaignSettle(const CampaignLine& line, const SettleArgs& args, const CampaignContext& ctx);
int RunCampaignCancel(const CampaignLine& line, const CancelArgs& args, const CampaignContext& ctx);
int RunCampaignReport(const CampaignLine& line, const ReportArgs& args, const CampaignContext& ctx);

}  // namespace tolumbra::cli
