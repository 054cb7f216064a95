#pragma once

// An existing campaign's journal: resume, track, settle, cancel and the
// report of every row, each through the campaign library's front door.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "campaign/campaign.h"
#include "campaign_window/campaign_run.h"

class QCheckBox;
class QDoubleSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tolumbra::campaign_window {

class ReportModel;

class JournalPage final : public QWidget {
  Q_OBJECT

 public:
  // `serviceUrl` tells the window's service address as it stands.
  JournalPage(std::function<QString()> serviceUrl, QWidget* parent = nullptr);
  ~JournalPage() override;

  // Opens the journal at `path` for the report, and keeps it among the
  // recent journals. False, with the error shown, when it cannot be read.
  bool OpenJournal(const QString& path);
  bool Busy() const noexcept { return run_.Running(); }
  // Writes the rows the filter and the search show to `path`, as JSON or
  // CSV. False, with the error shown, when it cannot.
  bool ExportTo(const QString& path, bool json);
  // The same rows as an Excel workbook.
  bool ExportXlsxTo(const QString& path);
  void RequestStop();
  // Called when a run ends.
  std::function<void()> onRunEnded;

 private:
  void Browse();
  void RefreshRecent();
  void RefreshSummary();
  void Retarget();
  void Resume();
  void TrackDelivery();
  void Settle(bool sent);
  void CancelCampaign();
  void Export(bool json);
  void ExportXlsx();
  // The rows the report's filter and search show.
  campaign::Journal::RowFilter ShownRows() const;
  void SetRunning(bool running);
  // The options every run on the journal shares; nullopt, with the error
  // shown, without a key where one is needed.
  std::optional<campaign::JournalRun> RunOptions(bool needsKey);
  void RunEnded(const QString& outcome);

  std::function<QString()> serviceUrl_;
  CampaignRun run_;
  std::string path_;
  std::optional<std::string> retarget_;
  ReportModel* model_ = nullptr;

  QComboBox* recent_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* target_ = nullptr;
  QPushButton* retargetButton_ = nullptr;
  QLineEdit* apiKey_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* stateBar_ = nullptr;
  QCheckBox* resendUncertain_ = nullptr;
  QDoubleSpinBox* trackEvery_ = nullptr;
  QDoubleSpinBox* trackFor_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QComboBox* stateFilter_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTableView* table_ = nullptr;
};

}  // namespace tolumbra::campaign_window
