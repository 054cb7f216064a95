#include "campaign_window/campaign_run.h"

#include <QMetaObject>

#include <exception>

namespace tolumbra::campaign_window {

using namespace tolumbra::campaign;

// Called on the run's thread; returns at once, the GUI thread does the rest.
class CampaignRun::Relay final : public Observer {
 public:
  explicit Relay(CampaignRun& run) : run_(run) {}
  void OnBadRow(const BadRow& row) override {
    std::lock_guard lock(run_.badMutex_);
    if (run_.badRows_.size() < kMaxBadRows) run_.badRows_.push_back(row);
  }
  void OnImportProgress(const ImportProgress& p) override { Forward(&RunHandlers::importProgress, p); }
  void OnPrepared(const Preparation& p) override { Forward(&RunHandlers::prepared, p); }
  void OnProgress(const SendProgress& p) override { Forward(&RunHandlers::progress, p); }
  void OnThrottle(const ThrottleReport& t) override { Forward(&RunHandlers::throttle, t); }
  void OnTrackRound(const TrackRound& r) override { Forward(&RunHandlers::trackRound, r); }

 private:
  // The event, copied, to its handler on the GUI thread.
  template <typename Event>
  void Forward(std::function<void(const Event&)> RunHandlers::*handler, const Event& event) {
    run_.Post([&run = run_, handler, event] {
      if (run.handlers_.*handler) (run.handlers_.*handler)(event);
    });
  }

  CampaignRun& run_;
};

CampaignRun::CampaignRun(QObject* parent) : QObject(parent) {}

CampaignRun::~CampaignRun() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void CampaignRun::Post(std::function<void()> call) {
  // Dropped by Qt when this object is gone before the call is delivered.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool CampaignRun::Start(std::function<Finish(Observer&, std::stop_token)> work,
                        std::function<void(const QString&)> failed) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // done already: its end was delivered
  running_ = true;
  stopping_ = false;
  {
    std::lock_guard lock(badMutex_);
    badRows_.clear();
  }
  thread_ = std::jthread([this, work = std::move(work),
                          failed = std::move(failed)](std::stop_token stop) {
    Relay relay(*this);
    Finish finish;
    QString error;
    try {
      finish = work(relay, stop);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("unexpected failure");
    }
    Post([this, finish = std::move(finish), failed, error] {
      running_ = false;
      if (!error.isEmpty()) {
        if (failed) failed(error);
      } else if (finish) {
        finish();
      }
    });
  });
  return true;
}

void CampaignRun::RequestStop() {
  if (!running_) return;
  stopping_ = true;
  thread_.request_stop();
}

std::vector<BadRow> CampaignRun::TakeBadRows() {
  std::lock_guard lock(badMutex_);
  return std::move(badRows_);
}

}  // namespace tolumbra::campaign_window
