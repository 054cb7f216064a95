#pragma once

// The campaign window: a new campaign's receivers and text, the check (a
// dry run), the send with Stop, and an existing journal's resume, track,
// settle, cancel and report. Every decision is the campaign library's; the
// window binds its fields to the front door's options and shows results.

#include <QMainWindow>

#include <functional>
#include <optional>
#include <string>

#include "campaign/campaign.h"
#include "campaign/receivers_preview.h"
#include "campaign_window/campaign_run.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace tolumbra::campaign_window {
class JournalPage;
}

namespace tolumbra::campaign_window {

class CampaignWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // Rows of the receivers file shown before anything is read in full.
  static constexpr int64_t kPreviewRows = 50;
  // Rows to send whose filled texts the check shows.
  static constexpr int64_t kCheckPreviewRows = 5;

  explicit CampaignWindow(QWidget* parent = nullptr);
  ~CampaignWindow() override;

  // The receivers file: previewed at once.
  void SetReceiversFile(const QString& path);
  bool Busy() const noexcept;
  JournalPage& Journals() noexcept { return *journalPage_; }
  // Writes every bad row of the last check to `path` as CSV (line,
  // receiver, kind, reason: the columns of the tool's bad rows file). False, with the error shown, when it cannot.
  bool ExportBadRowsTo(const QString& path);
  // Told the language the operator picks from the Language menu.
  std::function<void(const QString&)> onLanguageChosen;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* BuildNewCampaignPage();
  QWidget* BuildCheckPage();
  QWidget* BuildSendPage();

  void BrowseReceivers();
  void UsePasted();
  void RefreshPreview();
  void RefreshSheets();
  void RefreshReceiverColumns();
  std::string ReceiverColumnChosen() const;
  void RefreshMessageFigures();
  void RefreshSchedule();
  void SaveText();
  void UseSavedText(int index);
  void AddExcludeList();

  // The start's options from the fields; nullopt, with the error shown,
  // when the library or the tool would refuse them as they are.
  std::optional<campaign::StartOptions> StartOptionsFromFields(bool forStart);
  void RunCheck();
  void ShowCheck(const campaign::DryRunResult& result);
  void ExportBadRows();
  void RefreshStartButton();

  void StartSending();
  void StopSending();
  void ShowProgress(const campaign::SendProgress& progress);
  void ShowImportProgress(const campaign::ImportProgress& progress);
  void ShowThrottle(const campaign::ThrottleReport& report);
  void SendFinished(const campaign::StartResult& result);

  void Fail(const QString& text);
  void SetRunning(bool running);
  QString DefaultJournalFor(const QString& receivers) const;

  CampaignRun run_;
  bool closeWhenDone_ = false;
  bool checking_ = false;  // the run going on is a check
  campaign::ReceiversPreview preview_;
  QString columnsOf_;  // the receivers file whose columns the picker offers
  std::optional<campaign::DryRunResult> checked_;
  std::vector<campaign::BadRow> badRows_;

  QTabWidget* pages_ = nullptr;
  JournalPage* journalPage_ = nullptr;
  // New campaign
  QLineEdit* receiversPath_ = nullptr;
  QPlainTextEdit* pasteBox_ = nullptr;
  QComboBox* separator_ = nullptr;
  QComboBox* sheet_ = nullptr;
  QComboBox* receiverColumn_ = nullptr;
  QLabel* separatorFound_ = nullptr;
  QTableWidget* previewTable_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QLabel* messageFigures_ = nullptr;
  QLabel* filledText_ = nullptr;
  QComboBox* savedTexts_ = nullptr;
  QLineEdit* sender_ = nullptr;
  QListWidget* excludeLists_ = nullptr;
  QLineEdit* pricePerPart_ = nullptr;
  QLineEdit* region_ = nullptr;
  QCheckBox* scheduled_ = nullptr;
  QDateTimeEdit* scheduleAt_ = nullptr;
  QLabel* scheduleUtc_ = nullptr;
  QDoubleSpinBox* rate_ = nullptr;
  QSpinBox* batch_ = nullptr;
  QLineEdit* serviceUrl_ = nullptr;
  QLineEdit* apiKey_ = nullptr;
  // Check
  QProgressBar* checkProgress_ = nullptr;
  QPushButton* checkStop_ = nullptr;
  QLabel* checkSummary_ = nullptr;
  QLabel* creditVerdict_ = nullptr;
  QTableWidget* badRowsTable_ = nullptr;
  QTableWidget* checkPreview_ = nullptr;
  QCheckBox* skipBadRows_ = nullptr;
  QCheckBox* allowShortCredit_ = nullptr;
  QCheckBox* allowEmptyFields_ = nullptr;
  QCheckBox* allowAnyNumber_ = nullptr;
  // Send
  QLineEdit* journalPath_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QProgressBar* sendProgress_ = nullptr;
  QLabel* sendCounts_ = nullptr;
  QLabel* throttle_ = nullptr;
  QLabel* sendOutcome_ = nullptr;
};

}  // namespace tolumbra::campaign_window
