#pragma once

// Each campaign command's options as a typed struct, bound to its CLI11
// subcommand by the command's own Bind (in campaign_start.cpp,
// campaign_resume.cpp, ...). CLI11 reads and checks every value as it splits
// the line, so a parsed line can be checked without running it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/line_selection.h"

namespace CLI {
class App;
}

namespace tolumbra::cli {

// --batch, --parallel, --rate, --give-up-after: what a sending run may
// override of the journal's settings.
using RunArgs = campaign::RunOverrides;

struct StartArgs {
  std::optional<std::string> receivers, message, sender, region, at, sheet, receiverColumn;
  RunArgs run;
  bool skipBadRows = false;
  bool dryRun = false;
  bool allowShortCredit = false;
  bool allowEmptyFields = false;
  bool allowAnyNumber = false;
  std::optional<std::vector<int32_t>> finalStatuses;
  std::optional<int64_t> maxLength, pricePerPart;
  std::optional<char> separator;
  std::vector<std::string> exclude;  // every --exclude, in order
  std::optional<std::string> badRows;  // the CSV file every bad row is written to
  std::optional<int64_t> preview;      // rows whose text a dry run shows
};

struct ResumeArgs {
  RunArgs run;
  bool resendUncertain = false;
  std::optional<std::string> retarget;
};

struct TrackArgs {
  std::optional<double> every, forSeconds;  // seconds
  std::optional<std::string> retarget;
};

struct ReportArgs {
  bool rows = false;                     // every row after the summary
  std::vector<campaign::RowState> states;  // or only the rows in these states
  bool csv = false;
  std::optional<std::string> xlsx;  // every row to this workbook
  bool csvForSpreadsheet = false;
  bool jsonLines = false;  // --jsonl
};

struct SettleArgs {
  std::optional<campaign::LineSelection> sent, resend;
};

struct CancelArgs {};

void Bind(CLI::App& app, StartArgs& args);
void Bind(CLI::App& app, ResumeArgs& args);
void Bind(CLI::App& app, TrackArgs& args);
void Bind(CLI::App& app, ReportArgs& args);
void Bind(CLI::App& app, SettleArgs& args);
void Bind(CLI::App& app, CancelArgs& args);

}  // namespace tolumbra::cli
