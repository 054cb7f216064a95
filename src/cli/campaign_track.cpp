// `campaign track JOURNAL [--every SECONDS] [--for SECONDS] [--retarget URL]`.

#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "cli/json_output.h"
#include "cli/signal_stop.h"

namespace tolumbra::cli {

int RunCampaignTrack(const CampaignLine& cl, const CampaignContext& ctx) {
  CheckRetarget(cl.retarget, ctx.options, ctx.mask);
  CampaignCall call = PrepareCampaignCall(ctx, cl.params, true);
  campaign::TrackCampaignOptions options;
  options.journal = cl.journal;
  options.target = call.target;
  options.retarget = cl.retarget;
  options.connection = std::move(call.connection);
  options.track.every = cl.every.value_or(options.track.every);
  options.track.forSeconds = cl.forSeconds.value_or(options.track.forSeconds);
  ToolObserver observer(ctx.err);
  SignalStop stop;
  const campaign::TrackSummary summary = campaign::TrackCampaign(options, observer, stop.Token());
  observer.Finish();
  if (call.inv.options.json) {
    WriteJsonLine(ctx.out, Json{{"rounds", summary.rounds},
                                {"changes", summary.changes},
                                {"unfinished", summary.unfinished}});
  } else {
    ctx.out << summary.rounds << " rounds, " << summary.changes << " status changes; "
            << summary.unfinished << " messages still to follow\n";
  }
  return summary.interrupted ? kExitInterrupted : kExitReturned;
}

}  // namespace tolumbra::cli
