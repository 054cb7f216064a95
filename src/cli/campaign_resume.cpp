// `campaign resume JOURNAL [--resend-uncertain] [--retarget URL] ...`.

#include "cli/campaign_binding.h"
#include "cli/campaign_commands.h"
#include "cli/signal_stop.h"

namespace tolumbra::cli {

void Bind(CLI::App& app, ResumeArgs& a) {
  BindRunArgs(app, a.run);
  AddFlag(app, "--resend-uncertain", a.resendUncertain,
          "send uncertain rows again (they may arrive twice)");
  BindRetarget(app, a.retarget);
}

int RunCampaignResume(const CampaignLine& cl, const ResumeArgs& a, const CampaignContext& ctx) {
  CheckRetarget(a.retarget, ctx.options, ctx.mask);
  CampaignCall call = PrepareCampaignCall(ctx, cl.params, true);
  campaign::ResumeOptions options;
  options.journal = cl.journal;
  options.target = call.target;
  options.retarget = a.retarget;
  options.connection = std::move(call.connection);
  options.resendUncertain = a.resendUncertain;
  options.run = a.run;
  ToolObserver observer(ctx.err);
  SignalStop stop;
  const campaign::ResumeResult result = campaign::ResumeCampaign(options, observer, stop.Token());
  observer.Finish();
  return FinishRun(cl.journal, result.sent, call.inv.options.json, ctx);
}

}  // namespace tolumbra::cli
