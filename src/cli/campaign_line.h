#pragma once

// The campaign's part of the command line,
// `campaign start|resume|track|report|settle|cancel JOURNAL [options] [apikey=...]`:
// its commands, each a CLI11 subcommand (command_line.cpp) whose options
// the command's own file binds (campaign_args.h).

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/campaign_args.h"

namespace tolumbra::cli {

enum class CampaignCommand { kStart, kResume, kTrack, kReport, kSettle, kCancel };

// In the order of CampaignCommand.
using CampaignArgs = std::variant<StartArgs, ResumeArgs, TrackArgs, ReportArgs, SettleArgs, CancelArgs>;

// A command's blank options, for its subcommand to bind.
CampaignArgs BlankArgs(CampaignCommand command);

struct CampaignLine {
  CampaignCommand command = CampaignCommand::kStart;
  std::string subcommand;           // its name, for messages
  std::string journal;              // empty when none was given
  std::vector<std::string> params;  // NAME=VALUE after the journal
  CampaignArgs args;                // the command's options, as CLI11 read them
};

struct CampaignCommandSpec {
  std::string_view name;
  CampaignCommand command;
};
std::span<const CampaignCommandSpec> CampaignCommands();

// The text of `tolumbra campaign --help` before its option list.
std::string_view CampaignUsage();

inline constexpr const char* kCampaignHelpHint =
    "Try 'tolumbra campaign --help' for more information.";

}  // namespace tolumbra::cli
