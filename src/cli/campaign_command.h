#pragma once

// `tolumbra [options] campaign start|resume|track|report JOURNAL ...`: one
// text to many receivers, with an SQLite journal that makes a killed or
// interrupted campaign resumable without sending anything twice.

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "cli/environment.h"
#include "cli/value_reader.h"

namespace tolumbra::cli {

// True when the first argument that is not one of the tool's options (or an
// option's value) is "campaign".
bool IsCampaignCommand(std::span<const std::string> args);

int RunCampaign(std::span<const std::string> args, std::istream& in, std::ostream& out,
                std::ostream& err, const Environment& env, TerminalPrompt prompt = {});

// Exit status of a campaign stopped by Ctrl-C or SIGTERM.
inline constexpr int kExitInterrupted = 130;

}  // namespace tolumbra::cli
