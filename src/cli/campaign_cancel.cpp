// `campaign cancel JOURNAL [apikey=...]`.

#include "cli/campaign_commands.h"
#include "cli/campaign_figures.h"
#include "cli/error_report.h"
#include "cli/printable_text.h"

namespace tolumbra::cli {

void Bind(CLI::App&, CancelArgs&) {}

int RunCampaignCancel(const CampaignLine& cl, const CancelArgs&, const CampaignContext& ctx) {
  // Only a campaign whose messages the service may still hold needs the key.
  CampaignCall call =
      PrepareCampaignCall(ctx, cl.params, campaign::CancelAsksService(cl.journal));
  campaign::CancelOptions options;
  options.journal = cl.journal;
  options.target = call.target;
  options.connection = std::move(call.connection);
  ToolObserver observer(ctx.err);
  campaign::CancelSummary summary = campaign::CancelCampaign(options, observer).summary;
  summary.stopReason = ctx.mask.Apply(summary.stopReason);
  WriteCancel(summary, call.inv.options.json, ctx.out);
  if (!summary.stopReason.empty()) {
    ctx.err << "tolumbra: cancel stopped: " << PrintableText(summary.stopReason) << '\n';
    return kExitCallFailed;
  }
  if (summary.kept > 0) {
    ctx.err << "tolumbra: " << summary.kept
            << " messages could not be cancelled; 'campaign report' says why\n";
    return kExitCallFailed;
  }
  return kExitReturned;
}

}  // namespace tolumbra::cli
