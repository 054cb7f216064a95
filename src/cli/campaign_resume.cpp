// `campaign resume JOURNAL [--resend-uncertain] [--retarget URL] ...`.

#include "cli/campaign_commands.h"
#include "cli/signal_stop.h"

namespace tolumbra::cli {

int RunCampaignResume(const CampaignLine& cl, const CampaignContext& ctx) {
  CheckRetarget(cl.retarget, ctx.options, ctx.mask);
  CampaignCall call = PrepareCampaignCall(ctx, cl.params, true);
  campaign::ResumeOptions options;
  options.journal = cl.journal;
  options.target = call.target;
  options.retarget = cl.retarget;
  options.connection = std::move(call.connection);
  options.resendUncertain = cl.resendUncertain;
  options.run.batch = cl.batch;
  options.run.parallel = cl.parallel;
  options.run.rate = cl.rate;
  if (cl.giveUpAfter)
    options.run.giveUpAfter = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(*cl.giveUpAfter));
  ToolObserver observer(ctx.err);
  SignalStop stop;
  const campaign::ResumeResult result = campaign::ResumeCampaign(options, observer, stop.Token());
  observer.Finish();
  return FinishRun(cl.journal, result.sent, call.inv.options.json, ctx);
}

}  // namespace tolumbra::cli
