#pragma once

// The campaign's part of the command line,
// `campaign start|resume|track|report|settle|cancel JOURNAL [options] [apikey=...]`:
// its commands and options as data, which the parser (command_line.cpp)
// turns into CLI11 subcommands and the campaign's help.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "campaign/line_selection.h"

namespace tolumbra::cli {

enum class CampaignCommand { kStart, kResume, kTrack, kReport, kSettle, kCancel };

struct CampaignLine {
  CampaignCommand command = CampaignCommand::kStart;
  std::string subcommand;           // its name, for messages
  std::string journal;              // empty when none was given
  std::vector<std::string> params;  // NAME=VALUE after the journal
  bool skipBadRows = false;
  bool resendUncertain = false;
  bool csv = false;
  bool dryRun = false;
  bool allowShortCredit = false;
  bool allowEmptyFields = false;
  bool allowAnyNumber = false;
  std::optional<std::string> receivers, message, sender, region, retarget, at;
  std::optional<std::string> sheet, receiverColumn, xlsx;
  std::optional<campaign::LineSelection> settleSent, settleResend;
  std::optional<std::vector<int32_t>> finalStatuses;
  std::optional<char> separator;
  std::vector<std::string> exclude;  // every --exclude, in order
  std::optional<int64_t> batch, parallel, maxLength, pricePerPart;
  std::optional<double> rate, every, forSeconds, giveUpAfter;
};

struct CampaignCommandSpec {
  std::string_view name;
  CampaignCommand command;
};
std::span<const CampaignCommandSpec> CampaignCommands();

// What a number option takes: a whole number (decimal) from `lowest` to
// `highest`, or any number in that range. CLI11 reads it once, as it splits
// the line, into the option's typed member.
struct NumberRule {
  bool whole;
  double lowest;
  double highest;
};

// Reads a value that is neither text nor a number into its typed member of
// `line`, as the line is split; returns what the option takes when it
// refuses the value.
using ValueRead = std::optional<std::string> (*)(const std::string& text, CampaignLine& line);

struct CampaignOption {
  std::string_view name;       // "--batch"
  std::string_view valueName;  // "N"; empty for a flag
  std::string help;
  // A list (std::vector) takes every occurrence; the others one at most.
  std::variant<bool CampaignLine::*, std::optional<std::string> CampaignLine::*,
               std::optional<int64_t> CampaignLine::*, std::optional<double> CampaignLine::*,
               std::vector<std::string> CampaignLine::*,
               std::optional<std::vector<int32_t>> CampaignLine::*,
               std::optional<char> CampaignLine::*,
               std::optional<campaign::LineSelection> CampaignLine::*>
      target;
  std::vector<CampaignCommand> commands;  // the commands that take it
  std::optional<NumberRule> number;       // for the number targets
  ValueRead read = nullptr;               // for the other typed targets
};
std::span<const CampaignOption> CampaignOptions();

// The text of `tolumbra campaign --help` before its option list.
std::string_view CampaignUsage();

inline constexpr const char* kCampaignHelpHint =
    "Try 'tolumbra campaign --help' for more information.";

}  // namespace tolumbra::cli
