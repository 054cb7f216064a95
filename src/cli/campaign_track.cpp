// `campaign track JOURNAL [--every SECONDS] [--for SECONDS] [--retarget URL]`.

#include "campaign/limits.h"
#include "cli/campaign_binding.h"
#include "cli/campaign_commands.h"
#include "cli/error_report.h"
#include "cli/json_output.h"
#include "cli/signal_stop.h"

namespace tolumbra::cli {

void Bind(CLI::App& app, TrackArgs& a) {
  namespace limits = campaign::limits;
  app.add_option("--every", a.every,
                 WithDefault("seconds between status rounds", limits::kDefaultTrackEverySeconds))
      ->type_name("SECONDS")
      ->check(NumberIn("--every", limits::kTrackEverySeconds));
  app.add_option("--for", a.forSeconds,
                 WithDefault("stop following after this long", limits::kDefaultTrackForSeconds))
      ->type_name("SECONDS")
      ->check(NumberIn("--for", limits::kTrackForSeconds));
  BindRetarget(app, a.retarget);
}

int RunCampaignTrack(const CampaignLine& cl, const TrackArgs& a, const CampaignContext& ctx) {
  campaign::TrackCampaignOptions options;
  const Invocation inv = PrepareJournalRun(ctx, cl, a.retarget, options);
  options.track.every = a.every.value_or(options.track.every);
  options.track.forSeconds = a.forSeconds.value_or(options.track.forSeconds);
  ToolObserver observer(ctx.err);
  SignalStop stop;
  const campaign::TrackSummary summary = campaign::TrackCampaign(options, observer, stop.Token());
  observer.Finish();
  if (inv.options.json) {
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
