#pragma once

// One front-door call at a time, off the GUI thread. The call's observer
// hands what it is told to the GUI thread as queued calls, and its result or
// its error comes back the same way: the window never waits for the
// service, and no exception reaches Qt's event loop.

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "campaign/observer.h"

namespace tolumbra::campaign_window {

// What the GUI thread is told, each on the GUI thread.
struct RunHandlers {
  std::function<void(const campaign::ImportProgress&)> importProgress;
  std::function<void(const campaign::Preparation&)> prepared;
  std::function<void(const campaign::SendProgress&)> progress;
  std::function<void(const campaign::ThrottleReport&)> throttle;
  std::function<void(const campaign::TrackRound&)> trackRound;
};

class CampaignRun final : public QObject {
 public:
  // Bad rows kept for the table; the counts of the result hold them all.
  static constexpr size_t kMaxBadRows = 100'000;

  explicit CampaignRun(QObject* parent = nullptr);
  ~CampaignRun() override;  // asks a run to stop and waits for it

  // Runs `work` on a thread of its own. What it returns is called on the GUI
  // thread when it is done; an exception it throws becomes `failed(what())`
  // there. Nothing when a run is going on already.
  using Finish = std::function<void()>;
  bool Start(std::function<Finish(campaign::Observer&, std::stop_token)> work,
             std::function<void(const QString&)> failed);
  void RequestStop();
  bool Running() const noexcept { return running_; }
  bool StopRequested() const noexcept { return stopping_; }

  RunHandlers& Handlers() noexcept { return handlers_; }
  // The bad rows the last run reported, in the order found (up to kMaxBadRows).
  std::vector<campaign::BadRow> TakeBadRows();

 private:
  class Relay;
  void Post(std::function<void()> call);

  RunHandlers handlers_;
  std::jthread thread_;
  bool running_ = false, stopping_ = false;
  std::mutex badMutex_;
  std::vector<campaign::BadRow> badRows_;
};

}  // namespace tolumbra::campaign_window
