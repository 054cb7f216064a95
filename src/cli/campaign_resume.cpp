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
  campaign::ResumeOptions options;
  const Invocation inv = PrepareJournalRun(ctx, cl, a.retarget, options);
  options.resendUncertain = a.resendUncertain;
  options.run = a.run;
  ToolObserver observer(ctx.err);
  SignalStop stop;
  const campaign::ResumeResult result = campaign::ResumeCampaign(options, observer, stop.Token());
  observer.Finish();
  return FinishRun(cl.journal, result.sent, inv.options.json, ctx);
}

}  // namespace tolumbra::cli
