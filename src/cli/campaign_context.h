#pragma once

// What every campaign command of the tool shares: its streams and inputs,
// the call options and API key read the one way the tool reads them, the
// observer that prints progress on standard error, and the lines that end
// a sending run.

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "campaign/campaign.h"
#include "cli/call_setup.h"
#include "cli/campaign_figures.h"
#include "cli/campaign_line.h"
#include "cli/campaign_progress.h"
#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/secret_mask.h"
#include "cli/value_reader.h"

namespace tolumbra::cli {

// Exit status of a campaign stopped by Ctrl-C or SIGTERM.
inline constexpr int kExitInterrupted = 130;

struct CampaignContext {
  const CommandLine& options;  // the tool's options, as parsed
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const Environment& env;
  SecretMask& mask;
  const TerminalPrompt& prompt;
};

// The tool's call options and the key, read as for a SendArrayByApikey call.
struct CampaignCall {
  Invocation inv;
  campaign::TargetChoice target;
  campaign::Connection connection;
};

// Only apikey=VALUE may follow the journal (`params`). With `needsKey` a
// missing key is a usage error.
CampaignCall PrepareCampaignCall(const CampaignContext& ctx, const std::vector<std::string>& params,
                                 bool needsKey);

// A --retarget address is checked as --service-url is, before the journal
// records it.
void CheckRetarget(const std::optional<std::string>& retarget, const CommandLine& options,
                   SecretMask& mask);

// For a run on a journal that --retarget may move: checks the address, reads
// the call options and the key (a key is required) and fills `run`'s journal,
// target, retarget and connection. Returns the call options.
Invocation PrepareJournalRun(const CampaignContext& ctx, const CampaignLine& cl,
                             const std::optional<std::string>& retarget,
                             campaign::JournalRun& run);

// Prints what a campaign tells as it goes on standard error: bad rows
// (handed to `badRows`, summed up before a progress line), what a run found
// before its calls, a progress line.
class ToolObserver final : public campaign::Observer {
 public:
  explicit ToolObserver(std::ostream& err, BadRowOutput* badRows = nullptr);

  void OnBadRow(const campaign::BadRow& bad) override;
  void OnPrepared(const campaign::Preparation& prepared) override;
  void OnProgress(const campaign::SendProgress& progress) override;
  void OnTrackRound(const campaign::TrackRound& round) override;

  // Ends the progress line.
  void Finish();

 private:
  std::ostream& err_;
  BadRowOutput* badRows_;
  bool terminal_;
  std::unique_ptr<Progress> progress_;
  std::unique_ptr<TrackLine> track_;
};

// What a start's summary repeats after its counts.
using campaign::StartFacts;

// The summary of a sending run on `out` and why it stopped on `err`; the
// exit status.
int FinishRun(const std::string& journal, const campaign::SendSummary& run, bool json,
              const CampaignContext& ctx, const StartFacts* start = nullptr);

}  // namespace tolumbra::cli
