#pragma once

// `tolumbra [options] campaign start|resume|track|report|settle JOURNAL ...`: one
// text to many receivers, with an SQLite journal that makes a killed or
// interrupted campaign resumable without sending anything twice.

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "cli/campaign_context.h"
#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/value_reader.h"

namespace tolumbra::cli {

// True when the line asks for a campaign (even one the parser refuses).
bool IsCampaignCommand(std::span<const std::string> args);

// Runs the campaign that `line` asks for (line.campaign is set).
int RunCampaign(const ToolLine& line, std::istream& in, std::ostream& out, std::ostream& err,
                const Environment& env, TerminalPrompt prompt = {});

}  // namespace tolumbra::cli
