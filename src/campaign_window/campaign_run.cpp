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
  void OnImportProgress(const ImportProgress& p) override {
    run_.Post([&run = run_, p] {
      if (run.handlers_.importProgress) run.handlers_.importProgress(p);
    });
  }
  void OnPrepared(const Preparation& p) override {
    run_.Post([&run = run_, p] {
      if (run.handlers_.prepared) run.handlers_.prepared(p);
    });
  }
  void OnProgress(const SendProgress& p) override {
    run_.Post([&run = run_, p] {
      if (run.handlers_.progress) run.handlers_.progress(p);
    });
  }
  void OnThrottle(const ThrottleReport& t) override {
    run_.Post([&run = run_, t] {
      if (run.handlers_.throttle) run.handlers_.throttle(t);
    });
  }
  void OnTrackRound(const TrackRound& r) override {
    run_.Post([&run = run_, r] {
      if (run.handlers_.trackRound) run.handlers_.trackRound(r);
    });
  }

 private:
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
