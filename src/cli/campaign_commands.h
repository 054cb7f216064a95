#pragma once

// One run function per campaign command, each in its own file
// (campaign_start.cpp, campaign_resume.cpp, ...): it reads the command's
// part of the line into the front door's options, calls it, and prints the
// result. The exit status is returned; usage errors are thrown.

#include "cli/campaign_context.h"
#include "cli/campaign_line.h"

namespace tolumbra::cli {

int RunCampaignStart(const CampaignLine& line, const CampaignContext& ctx);  // and the dry run
int RunCampaignResume(const CampaignLine& line, const CampaignContext& ctx);
int RunCampaignTrack(const CampaignLine& line, const CampaignContext& ctx);
int RunCampaignSettle(const CampaignLine& line, const CampaignContext& ctx);
int RunCampaignCancel(const CampaignLine& line, const CampaignContext& ctx);
int RunCampaignReport(const CampaignLine& line, const CampaignContext& ctx);

}  // namespace tolumbra::cli
