// `campaign settle JOURNAL [--sent LINES|all] [--resend LINES|all]`.

#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"

namespace tolumbra::cli {

int RunCampaignSettle(const CampaignLine& cl, const CampaignContext& ctx) {
  if (!cl.settleSent && !cl.settleResend)
    throw UsageError("campaign settle needs --sent LINES|all or --resend LINES|all");
  if (!cl.params.empty() || ctx.options.optionsGiven > 0)
    throw UsageError("campaign settle takes only --sent and --resend");
  campaign::SettleOptions options;
  options.journal = cl.journal;
  options.sent = cl.settleSent;
  options.resend = cl.settleResend;
  if (options.sent && options.resend && campaign::Overlap(*options.sent, *options.resend))
    throw UsageError("--sent and --resend name the same rows");
  const campaign::SettleResult result = campaign::SettleCampaign(options);
  ctx.out << result.markedSent << " uncertain rows marked sent, " << result.queued
          << " queued to be sent again; 'campaign resume " << PrintableText(cl.journal)
          << "' sends those\n";
  if (result.stillUncertain > 0)
    ctx.err << "tolumbra: " << result.stillUncertain << " rows are still uncertain\n";
  return kExitReturned;
}

}  // namespace tolumbra::cli
