#include "cli/campaign_command.h"

#include "campaign/journal_words.h"
#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"

namespace tolumbra::cli {

bool IsCampaignCommand(std::span<const std::string> args) {
  try {
    return ParseToolLine(args).campaign.has_value();
  } catch (const UsageError& e) {
    return e.Campaign();
  }
}

namespace {

struct Runner {
  const CampaignLine& line;
  const CampaignContext& ctx;
  int operator()(const StartArgs& a) const { return RunCampaignStart(line, a, ctx); }
  int operator()(const ResumeArgs& a) const { return RunCampaignResume(line, a, ctx); }
  int operator()(const TrackArgs& a) const { return RunCampaignTrack(line, a, ctx); }
  int operator()(const ReportArgs& a) const { return RunCampaignReport(line, a, ctx); }
  int operator()(const SettleArgs& a) const { return RunCampaignSettle(line, a, ctx); }
  int operator()(const CancelArgs& a) const { return RunCampaignCancel(line, a, ctx); }
};

}  // namespace

int RunCampaign(const ToolLine& line, std::istream& in, std::ostream& out, std::ostream& err,
                const Environment& env, TerminalPrompt prompt) {
  SecretMask mask;
  const CampaignLine& cl = *line.campaign;
  try {
    if (line.options.help) {
      out << CampaignHelp();
      return kExitReturned;
    }
    if (cl.subcommand.empty())
      throw UsageError("campaign needs start, resume, track, report, settle or cancel");
    // A dry run may do without a journal.
    const auto* start = std::get_if<StartArgs>(&cl.args);
    if (cl.journal.empty() && !(start && start->dryRun))
      throw UsageError("campaign " + cl.subcommand + " needs a JOURNAL file");
    const CampaignContext ctx{line.options, in, out, err, env, mask, prompt};
    return campaign::InJournalWords(cl.journal, [&] { return std::visit(Runner{cl, ctx}, cl.args); });
  } catch (const UsageError& e) {
    err << "tolumbra: " << PrintableText(mask.Apply(e.what())) << '\n' << kCampaignHelpHint << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    return ReportError(e, err, mask);
  }
}

}  // namespace tolumbra::cli
