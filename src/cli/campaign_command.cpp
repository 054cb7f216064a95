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

int RunSubcommand(const CampaignLine& cl, const CampaignContext& ctx) {
  switch (cl.command) {
    case CampaignCommand::kStart: return RunCampaignStart(cl, ctx);
    case CampaignCommand::kResume: return RunCampaignResume(cl, ctx);
    case CampaignCommand::kTrack: return RunCampaignTrack(cl, ctx);
    case CampaignCommand::kSettle: return RunCampaignSettle(cl, ctx);
    case CampaignCommand::kCancel: return RunCampaignCancel(cl, ctx);
    case CampaignCommand::kReport: break;
  }
  return RunCampaignReport(cl, ctx);
}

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
    if (cl.journal.empty() && !(cl.command == CampaignCommand::kStart && cl.dryRun))
      throw UsageError("campaign " + cl.subcommand + " needs a JOURNAL file");
    const CampaignContext ctx{line.options, in, out, err, env, mask, prompt};
    return campaign::InJournalWords(cl.journal, [&] { return RunSubcommand(cl, ctx); });
  } catch (const UsageError& e) {
    err << "tolumbra: " << PrintableText(mask.Apply(e.what())) << '\n' << kCampaignHelpHint << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    return ReportError(e, err, mask);
  }
}

}  // namespace tolumbra::cli
