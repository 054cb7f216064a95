#include "campaign_window/campaign_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "campaign/clock.h"
#include "campaign/message_template.h"
#include "campaign/parts.h"
#include "campaign/pasted.h"
#include "campaign/record_source.h"
#include "campaign/schedule.h"
#include "campaign_window/journal_page.h"
#include "campaign_window/widget_text.h"
#include "campaign_window/window_dialogs.h"
#include "contract/settings.h"
#include "platform/csv_writer.h"
#include "platform/exception.h"
#include "platform/phone_number.h"
#include "platform/xlsx_reader.h"

namespace tolumbra::campaign_window {

using namespace tolumbra::campaign;

namespace {

constexpr int kNewPage = 0, kCheckPage = 1, kSendPage = 2;
const char* const kSavedTextsKey = "texts/saved";


QString Rials(int64_t amount) { return QLocale().toString(static_cast<qlonglong>(amount)); }

// Whether more of the text's letters read right to left (Persian, Arabic)
// than left to right; the {fields} of a template do not count.
bool ReadsRightToLeft(const QString& text) {
  int rtl = 0, ltr = 0, depth = 0;
  for (const QChar c : text) {
    if (c == u'{') ++depth;
    else if (c == u'}' && depth > 0) --depth;
    else if (depth == 0 && (c.direction() == QChar::DirR || c.direction() == QChar::DirAL)) ++rtl;
    else if (depth == 0 && c.direction() == QChar::DirL) ++ltr;
  }
  return rtl > ltr;
}

Qt::LayoutDirection DirectionOf(const QString& text) {
  return ReadsRightToLeft(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

// The editor follows the text's direction, its paragraphs too.
void FollowTextDirection(QPlainTextEdit* edit) {
  const Qt::LayoutDirection direction = DirectionOf(edit->toPlainText());
  QTextOption option = edit->document()->defaultTextOption();
  if (edit->layoutDirection() == direction && option.textDirection() == direction) return;
  edit->setLayoutDirection(direction);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignAbsolute |
                      (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  edit->document()->setDefaultTextOption(option);
  // Lines laid out already take the new option too.
  edit->document()->markContentsDirty(0, edit->document()->characterCount());
}

}  // namespace

CampaignWindow::CampaignWindow(QWidget* parent) : QMainWindow(parent), run_(this) {
  setObjectName(QStringLiteral("CampaignWindow"));
  setWindowTitle(tr("Tolumbra Campaigns"));
  setAcceptDrops(true);
  pages_ = Named(new QTabWidget(this), "Pages");
  pages_->addTab(BuildNewCampaignPage(), tr("New campaign"));
  pages_->addTab(BuildCheckPage(), tr("Check"));
  pages_->addTab(BuildSendPage(), tr("Send"));
  journalPage_ = new JournalPage([this] { return serviceUrl_->text().trimmed(); });
  journalPage_->onRunEnded = [this] {
    if (closeWhenDone_) close();
  };
  pages_->addTab(journalPage_, tr("Journal"));
  setCentralWidget(pages_);
  // Each language named in its own words: found whatever is in force.
  QMenu* language = menuBar()->addMenu(tr("Language"));
  language->setObjectName(QStringLiteral("LanguageMenu"));
  for (const auto& [code, name, object] :
       {std::tuple{"en", "English", "LanguageEnglish"},
        std::tuple{"fa", "\u0641\u0627\u0631\u0633\u06cc", "LanguagePersian"}}) {
    QAction* action = language->addAction(QString::fromUtf8(name));
    action->setObjectName(QString::fromLatin1(object));
    connect(action, &QAction::triggered, this, [this, code = QString::fromLatin1(code)] {
      if (Busy()) return Fail(tr("The language changes once the run has ended."));
      if (onLanguageChosen) onLanguageChosen(code);
    });
  }

  RunHandlers& handlers = run_.Handlers();
  handlers.importProgress = [this](const ImportProgress& p) { ShowImportProgress(p); };
  handlers.progress = [this](const SendProgress& p) { ShowProgress(p); };
  handlers.throttle = [this](const ThrottleReport& t) { ShowThrottle(t); };
  SetRunning(false);
  RefreshMessageFigures();
  RefreshSchedule();
  resize(960, 720);
}

CampaignWindow::~CampaignWindow() = default;

bool CampaignWindow::Busy() const noexcept { return run_.Running() || journalPage_->Busy(); }

QWidget* CampaignWindow::BuildNewCampaignPage() {
  auto* page = Named(new QWidget, "NewCampaignPage");
  auto* layout = new QVBoxLayout(page);

  auto* receivers = new QGroupBox(tr("Receivers"), page);
  auto* rl = new QGridLayout(receivers);
  receiversPath_ = Named(new QLineEdit(receivers), "ReceiversPath");
  receiversPath_->setPlaceholderText(tr("a CSV file or an Excel workbook with a column of numbers"));
  auto* browse = Named(new QPushButton(tr("Choose file..."), receivers), "BrowseReceivers");
  pasteBox_ = Named(new QPlainTextEdit(receivers), "PasteBox");
  pasteBox_->setPlaceholderText(tr("or paste numbers here, one a line (a column copied from a "
                                   "spreadsheet)"));
  pasteBox_->setMaximumHeight(70);
  auto* usePasted = Named(new QPushButton(tr("Use pasted numbers"), receivers), "UsePasted");
  separator_ = Named(new QComboBox(receivers), "Separator");
  separator_->addItem(tr("Found from the header"), 0);
  separator_->addItem(tr("Comma"), ',');
  separator_->addItem(tr("Semicolon"), ';');
  separator_->addItem(tr("Tab"), '\t');
  separatorFound_ = Named(new QLabel(receivers), "SeparatorFound");
  sheet_ = Named(new QComboBox(receivers), "Sheet");
  sheet_->setEnabled(false);
  receiverColumn_ = Named(new QComboBox(receivers), "ReceiverColumn");
  receiverColumn_->setEnabled(false);
  previewTable_ = Named(new QTableWidget(receivers), "PreviewTable");
  previewTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  previewTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  previewTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  previewTable_->setMinimumHeight(150);
  rl->addWidget(receiversPath_, 0, 0, 1, 3);
  rl->addWidget(browse, 0, 3);
  rl->addWidget(pasteBox_, 1, 0, 1, 3);
  rl->addWidget(usePasted, 1, 3);
  rl->addWidget(new QLabel(tr("Separator:"), receivers), 2, 0);
  rl->addWidget(separator_, 2, 1);
  rl->addWidget(separatorFound_, 2, 2, 1, 2);
  rl->addWidget(new QLabel(tr("Sheet:"), receivers), 3, 0);
  rl->addWidget(sheet_, 3, 1);
  rl->addWidget(new QLabel(tr("Receivers' column:"), receivers), 4, 0);
  rl->addWidget(receiverColumn_, 4, 1);
  rl->addWidget(previewTable_, 5, 0, 1, 4);
  layout->addWidget(receivers, 3);

  auto* text = new QGroupBox(tr("Text"), page);
  auto* tl = new QGridLayout(text);
  message_ = Named(new QPlainTextEdit(text), "MessageEdit");
  message_->setPlaceholderText(tr("the text; {column} is filled from each row"));
  message_->setMaximumHeight(90);
  messageFigures_ = Named(new QLabel(text), "MessageFigures");
  filledText_ = Named(new QLabel(text), "FilledText");
  filledText_->setWordWrap(true);
  savedTexts_ = Named(new QComboBox(text), "SavedTexts");
  savedTexts_->addItem(tr("Saved texts..."));
  savedTexts_->addItems(QSettings().value(kSavedTextsKey).toStringList());
  auto* save = Named(new QPushButton(tr("Save text"), text), "SaveText");
  tl->addWidget(message_, 0, 0, 1, 3);
  tl->addWidget(messageFigures_, 1, 0);
  tl->addWidget(savedTexts_, 1, 1);
  tl->addWidget(save, 1, 2);
  tl->addWidget(filledText_, 2, 0, 1, 3);
  layout->addWidget(text);

  auto* options = new QGroupBox(tr("Campaign"), page);
  auto* form = new QFormLayout(options);
  apiKey_ = Named(new QLineEdit(options), "ApiKey");
  apiKey_->setEchoMode(QLineEdit::Password);
  sender_ = Named(new QLineEdit(options), "Sender");
  auto* excludeRow = new QHBoxLayout;
  excludeLists_ = Named(new QListWidget(options), "ExcludeLists");
  excludeLists_->setMaximumHeight(50);
  auto* addExclude = Named(new QPushButton(tr("Add..."), options), "AddExclude");
  auto* removeExclude = Named(new QPushButton(tr("Remove"), options), "RemoveExclude");
  excludeRow->addWidget(excludeLists_, 1);
  excludeRow->addWidget(addExclude);
  excludeRow->addWidget(removeExclude);
  pricePerPart_ = Named(new QLineEdit(options), "PricePerPart");
  pricePerPart_->setPlaceholderText(tr("Rials; empty: no cost figured"));
  region_ = Named(new QLineEdit(Utf8(std::string(limits::kDefaultRegion)), options), "Region");
  auto* scheduleRow = new QHBoxLayout;
  scheduled_ = Named(new QCheckBox(tr("Deliver at"), options), "Scheduled");
  scheduleAt_ = Named(new QDateTimeEdit(QDateTime::currentDateTime().addSecs(3600), options),
                      "ScheduleAt");
  scheduleAt_->setCalendarPopup(true);
  scheduleAt_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
  scheduleUtc_ = Named(new QLabel(options), "ScheduleUtc");
  scheduleRow->addWidget(scheduled_);
  scheduleRow->addWidget(scheduleAt_);
  scheduleRow->addWidget(scheduleUtc_, 1);
  form->addRow(tr("API key:"), apiKey_);
  form->addRow(tr("Sender:"), sender_);
  form->addRow(tr("Opt-out lists:"), excludeRow);
  form->addRow(tr("Price per part:"), pricePerPart_);
  form->addRow(tr("Region:"), region_);
  form->addRow(tr("Schedule:"), scheduleRow);
  auto* settingsRow = new QHBoxLayout;
  settingsRow->addWidget(options, 3);
  layout->addLayout(settingsRow);

  auto* advanced = Named(new QGroupBox(tr("Advanced"), page), "Advanced");
  auto* af = new QFormLayout(advanced);
  rate_ = Named(new QDoubleSpinBox(advanced), "Rate");
  rate_->setRange(0, 1e6);
  rate_->setSpecialValueText(tr("no limit"));
  batch_ = Named(new QSpinBox(advanced), "Batch");
  batch_->setRange(static_cast<int>(limits::kBatch.lowest), static_cast<int>(limits::kBatch.highest));
  batch_->setValue(static_cast<int>(limits::kDefaultBatch));
  serviceUrl_ = Named(new QLineEdit(Utf8(Settings::Instance().ServiceUrl()), advanced), "ServiceUrl");
  serviceUrl_->setMinimumWidth(160);
  af->addRow(tr("Messages per second:"), rate_);
  af->addRow(tr("Receivers a call:"), batch_);
  af->addRow(tr("Service address:"), serviceUrl_);
  settingsRow->addWidget(advanced, 2);

  auto* check = Named(new QPushButton(tr("Check"), page), "CheckButton");
  layout->addWidget(check, 0, Qt::AlignRight);

  connect(browse, &QPushButton::clicked, this, [this] { BrowseReceivers(); });
  connect(usePasted, &QPushButton::clicked, this, [this] { UsePasted(); });
  connect(receiversPath_, &QLineEdit::editingFinished, this, [this] { RefreshPreview(); });
  connect(separator_, &QComboBox::currentIndexChanged, this, [this] {
    RefreshPreview();
    checked_.reset();
    RefreshStartButton();
  });
  for (QComboBox* box : {sheet_, receiverColumn_})
    connect(box, &QComboBox::currentIndexChanged, this, [this] {
      RefreshPreview();
      checked_.reset();
      RefreshStartButton();
    });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    FollowTextDirection(message_);
    RefreshMessageFigures();
    checked_.reset();
    RefreshStartButton();
  });
  connect(pasteBox_, &QPlainTextEdit::textChanged, this, [this] { FollowTextDirection(pasteBox_); });
  connect(previewTable_, &QTableWidget::itemSelectionChanged, this,
          [this] { RefreshMessageFigures(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveText(); });
  connect(savedTexts_, &QComboBox::activated, this, [this](int i) { UseSavedText(i); });
  connect(addExclude, &QPushButton::clicked, this, [this] { AddExcludeList(); });
  connect(removeExclude, &QPushButton::clicked, this, [this] { delete excludeLists_->currentItem(); });
  connect(scheduled_, &QCheckBox::toggled, this, [this] { RefreshSchedule(); });
  connect(scheduleAt_, &QDateTimeEdit::dateTimeChanged, this, [this] { RefreshSchedule(); });
  connect(check, &QPushButton::clicked, this, [this] { RunCheck(); });
  for (QLineEdit* edit : {receiversPath_, pricePerPart_, sender_, region_})
    connect(edit, &QLineEdit::textChanged, this, [this] {
      checked_.reset();
      RefreshStartButton();
    });
  return page;
}

QWidget* CampaignWindow::BuildCheckPage() {
  auto* page = Named(new QWidget, "CheckPage");
  auto* layout = new QVBoxLayout(page);
  checkProgress_ = Named(new QProgressBar(page), "CheckProgress");
  checkProgress_->setRange(0, 1);
  checkProgress_->setValue(0);
  checkSummary_ = Named(new QLabel(tr("Not checked yet."), page), "CheckSummary");
  checkSummary_->setWordWrap(true);
  creditVerdict_ = Named(new QLabel(page), "CreditVerdict");
  checkPreview_ = Named(new QTableWidget(0, 4, page), "CheckPreview");
  checkPreview_->setHorizontalHeaderLabels(
      {tr("Line"), tr("Receiver"), tr("Parts"), tr("Text as it goes")});
  checkPreview_->horizontalHeader()->setStretchLastSection(true);
  checkPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  checkPreview_->verticalHeader()->hide();
  checkPreview_->setMaximumHeight(150);
  badRowsTable_ = Named(new QTableWidget(0, 4, page), "BadRowsTable");
  badRowsTable_->setHorizontalHeaderLabels({tr("Line"), tr("Receiver"), tr("Kind"), tr("Reason")});
  badRowsTable_->horizontalHeader()->setStretchLastSection(true);
  badRowsTable_->verticalHeader()->hide();
  badRowsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* exportBad = Named(new QPushButton(tr("Export bad rows to CSV..."), page), "ExportBadRows");
  auto* overrides = new QGroupBox(tr("Send all the same"), page);
  auto* ol = new QVBoxLayout(overrides);
  skipBadRows_ = Named(new QCheckBox(tr("Skip bad rows and send the others"), overrides),
                       "SkipBadRows");
  allowShortCredit_ = Named(new QCheckBox(tr("Send although the credit is short"), overrides),
                            "AllowShortCredit");
  allowEmptyFields_ = Named(new QCheckBox(tr("Fill empty fields as empty"), overrides),
                            "AllowEmptyFields");
  allowAnyNumber_ = Named(new QCheckBox(tr("Send to any possible number"), overrides),
                          "AllowAnyNumber");
  for (QCheckBox* box : {skipBadRows_, allowShortCredit_, allowEmptyFields_, allowAnyNumber_}) {
    ol->addWidget(box);
    // The check decides with the overrides in force: ticking one checks again.
    connect(box, &QCheckBox::toggled, this, [this] {
      if (checked_ && !run_.Running()) RunCheck();
    });
  }
  auto* toSend = Named(new QPushButton(tr("Go to Send"), page), "GoToSend");
  checkStop_ = Named(new QPushButton(tr("Stop"), page), "CheckStop");
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(checkProgress_, 1);
  progressRow->addWidget(checkStop_);
  layout->addLayout(progressRow);
  layout->addWidget(checkSummary_);
  layout->addWidget(creditVerdict_);
  layout->addWidget(checkPreview_);
  layout->addWidget(badRowsTable_, 1);
  layout->addWidget(exportBad, 0, Qt::AlignLeft);
  layout->addWidget(overrides);
  layout->addWidget(toSend, 0, Qt::AlignRight);
  connect(exportBad, &QPushButton::clicked, this, [this] { ExportBadRows(); });
  connect(toSend, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(kSendPage); });
  connect(checkStop_, &QPushButton::clicked, this, [this] { run_.RequestStop(); });
  return page;
}

QWidget* CampaignWindow::BuildSendPage() {
  auto* page = Named(new QWidget, "SendPage");
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  journalPath_ = Named(new QLineEdit(page), "JournalPath");
  journalPath_->setPlaceholderText(tr("the campaign's journal, a new file"));
  auto* browse = Named(new QPushButton(tr("Choose..."), page), "BrowseJournal");
  row->addWidget(new QLabel(tr("Journal:"), page));
  row->addWidget(journalPath_, 1);
  row->addWidget(browse);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  startButton_ = Named(new QPushButton(tr("Start"), page), "StartButton");
  stopButton_ = Named(new QPushButton(tr("Stop"), page), "StopButton");
  buttons->addWidget(startButton_);
  buttons->addWidget(stopButton_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  sendProgress_ = Named(new QProgressBar(page), "SendProgress");
  sendCounts_ = Named(new QLabel(page), "SendCounts");
  throttle_ = Named(new QLabel(page), "ThrottleState");
  sendOutcome_ = Named(new QLabel(page), "SendOutcome");
  sendOutcome_->setWordWrap(true);
  layout->addWidget(sendProgress_);
  layout->addWidget(sendCounts_);
  layout->addWidget(throttle_);
  layout->addWidget(sendOutcome_);
  layout->addStretch(1);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, tr("Journal"), journalPath_->text(),
                                                      tr("Journals (*.journal);;All files (*)"));
    if (!path.isEmpty()) journalPath_->setText(path);
  });
  connect(startButton_, &QPushButton::clicked, this, [this] { StartSending(); });
  connect(stopButton_, &QPushButton::clicked, this, [this] { StopSending(); });
  return page;
}

// --- New campaign ---------------------------------------------------------

void CampaignWindow::BrowseReceivers() {
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Receivers"), QFileInfo(receiversPath_->text()).path(),
      tr("Receivers (*.csv *.txt *.xlsx);;All files (*)"));
  if (!path.isEmpty()) SetReceiversFile(path);
}

void CampaignWindow::SetReceiversFile(const QString& path) {
  receiversPath_->setText(path);
  if (journalPath_->text().isEmpty() || !QFileInfo::exists(journalPath_->text()))
    journalPath_->setText(DefaultJournalFor(path));
  RefreshPreview();
}

void CampaignWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CampaignWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  SetReceiversFile(urls.front().toLocalFile());
  pages_->setCurrentIndex(kNewPage);
  event->acceptProposedAction();
}

void CampaignWindow::UsePasted() {
  const QString text = pasteBox_->toPlainText();
  if (text.trimmed().isEmpty()) return Fail(tr("Paste the receivers' numbers first."));
  // The pasted receivers are kept beside the journal: a new one in the
  // application's folder when none is chosen yet, and another name beside
  // a campaign's journal already there (whose receivers stay as they are).
  if (journalPath_->text().trimmed().isEmpty()) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    journalPath_->setText(QDir(folder).filePath(
        QStringLiteral("pasted-%1.journal")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
  }
  if (QFileInfo::exists(journalPath_->text().trimmed()))
    journalPath_->setText(DefaultJournalFor(journalPath_->text().trimmed()));
  const std::string pastedText = Utf8(text);
  const std::string path = PastedReceiversPath(Utf8(journalPath_->text().trimmed()));
  StartOptions options;
  PastedReceivers pasted;
  try {
    try {
      pasted = PasteReceivers(pastedText, path, options);
    } catch (const Exception&) {
      // Rows of several cells without a header: the numbers are taken from
      // the first column (A) until the column picker names another.
      const std::string_view firstLine =
          std::string_view(pastedText).substr(0, pastedText.find('\n'));
      if (firstLine.find('\t') == std::string_view::npos) throw;
      options = {};
      options.import.receiverColumn = "A";
      pasted = PasteReceivers(pastedText, path, options);
    }
  } catch (const std::exception& e) {
    return Fail(QString::fromUtf8(e.what()));
  }
  const QSignalBlocker blockSeparator(separator_), blockColumn(receiverColumn_);
  separator_->setCurrentIndex(separator_->findData(static_cast<int>(options.import.separator)));
  receiverColumn_->clear();
  if (!options.import.receiverColumn.empty())
    receiverColumn_->addItem(Utf8(options.import.receiverColumn), Utf8(options.import.receiverColumn));
  receiversPath_->setText(Utf8(pasted.path));
  columnsOf_ = receiversPath_->text();
  RefreshPreview();
}

void CampaignWindow::RefreshPreview() {
  previewTable_->clear();
  previewTable_->setRowCount(0);
  previewTable_->setColumnCount(0);
  separatorFound_->clear();
  preview_ = {};
  RefreshSheets();
  const QString path = receiversPath_->text();
  if (path.isEmpty()) return RefreshReceiverColumns();
  const bool workbook = IsWorkbook(Utf8(path));
  separator_->setEnabled(!workbook);
  try {
    SourceChoice choice;
    choice.separator = workbook ? 0 : static_cast<char>(separator_->currentData().toInt());
    choice.sheet = Utf8(sheet_->currentData().toString());
    choice.receiverColumn = ReceiverColumnChosen();
    preview_ = PreviewReceivers(Utf8(path), choice, kPreviewRows);
  } catch (const std::exception& e) {
    separatorFound_->setText(QString::fromUtf8(e.what()));
    return RefreshReceiverColumns();
  }
  RefreshReceiverColumns();
  const std::string receiverName =
      ReceiverColumnChosen().empty() ? std::string("receiver") : ReceiverColumnChosen();
  const auto receiverAt = std::ranges::find(preview_.columns, receiverName);
  const bool hasReceiver = receiverAt != preview_.columns.end();
  const QString columns = preview_.columns.size() == 1
                              ? tr("1 column")
                              : tr("%1 columns").arg(preview_.columns.size());
  if (workbook) {
    separatorFound_->setText(tr("Sheet %1; %2").arg(sheet_->currentText(), columns) +
                             (hasReceiver ? QString() : tr("; no column is named receiver")));
  } else {
    const QString names[] = {tr("comma"), tr("semicolon"), tr("tab")};
    const int which = preview_.separator == ';' ? 1 : preview_.separator == '\t' ? 2 : 0;
    separatorFound_->setText(
        (preview_.columns.size() == 1
             ? tr("Separator: %1; 1 column").arg(names[which])
             : tr("Separator: %1; %2 columns").arg(names[which]).arg(preview_.columns.size())) +
        (hasReceiver ? QString() : tr("; no column is named receiver")));
  }
  previewTable_->setColumnCount(static_cast<int>(preview_.columns.size()));
  QStringList headers;
  for (const std::string& c : preview_.columns) headers << Utf8(c);
  previewTable_->setHorizontalHeaderLabels(headers);
  // The receivers' column stands out: the one the import reads numbers from.
  const int receiverColumn =
      hasReceiver ? static_cast<int>(receiverAt - preview_.columns.begin()) : -1;
  if (receiverColumn >= 0) {
    QTableWidgetItem* header = previewTable_->horizontalHeaderItem(receiverColumn);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
  }
  previewTable_->setRowCount(static_cast<int>(preview_.rows.size()));
  QStringList lines;
  for (size_t r = 0; r < preview_.rows.size(); ++r) {
    lines << QString::number(preview_.lines[r]);
    for (size_t c = 0; c < preview_.rows[r].size() && c < preview_.columns.size(); ++c) {
      auto* item = new QTableWidgetItem(Utf8(preview_.rows[r][c]));
      if (static_cast<int>(c) == receiverColumn) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      previewTable_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  previewTable_->setVerticalHeaderLabels(lines);
  if (!preview_.rows.empty()) previewTable_->selectRow(0);
  RefreshMessageFigures();
}

void CampaignWindow::RefreshSheets() {
  const QString path = receiversPath_->text();
  const QString chosen = sheet_->currentData().toString();
  std::vector<std::string> names;
  if (!path.isEmpty() && IsWorkbook(Utf8(path))) {
    try {
      names = xlsx::SheetNames(Utf8(path));
    } catch (const std::exception&) {
      // The preview says what is wrong with the file.
    }
  }
  QStringList shown;
  for (const std::string& name : names) shown << Utf8(name);
  QStringList had;
  for (int i = 0; i < sheet_->count(); ++i) had << sheet_->itemData(i).toString();
  if (had == shown) return;
  const QSignalBlocker block(sheet_);
  sheet_->clear();
  for (const QString& name : shown) sheet_->addItem(name, name);
  sheet_->setCurrentIndex(std::max(0, static_cast<int>(shown.indexOf(chosen))));
  sheet_->setEnabled(!shown.isEmpty());
}

void CampaignWindow::RefreshReceiverColumns() {
  // Offered from the header read: the one named receiver, or any other.
  // A choice made for another file is not carried over.
  const QString chosen =
      columnsOf_ == receiversPath_->text() ? receiverColumn_->currentData().toString() : QString();
  columnsOf_ = receiversPath_->text();
  const QSignalBlocker block(receiverColumn_);
  receiverColumn_->clear();
  const bool named = std::ranges::find(preview_.columns, std::string("receiver")) !=
                     preview_.columns.end();
  receiverColumn_->addItem(named ? tr("receiver") : tr("Pick the column of numbers"), QString());
  for (const std::string& column : preview_.columns)
    if (column != "receiver" && !column.empty()) receiverColumn_->addItem(Utf8(column), Utf8(column));
  const int at = chosen.isEmpty() ? 0 : receiverColumn_->findData(chosen);
  if (at < 0 && !chosen.isEmpty()) receiverColumn_->addItem(chosen, chosen);  // kept as chosen
  receiverColumn_->setCurrentIndex(at < 0 ? receiverColumn_->count() - 1 : at);
  receiverColumn_->setEnabled(!preview_.columns.empty());
}

std::string CampaignWindow::ReceiverColumnChosen() const {
  return Utf8(receiverColumn_->currentData().toString());
}

void CampaignWindow::RefreshMessageFigures() {
  const QString text = message_->toPlainText();
  const SmsParts parts = CountParts(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
  const QString encoding = parts.gsm ? tr("GSM 7-bit") : tr("UCS-2");
  const auto characters = text.toUcs4().size();
  messageFigures_->setText(parts.parts == 1
                               ? tr("%1 characters, %2, 1 part").arg(characters).arg(encoding)
                               : tr("%1 characters, %2, %3 parts")
                                     .arg(characters)
                                     .arg(encoding)
                                     .arg(parts.parts));
  filledText_->clear();
  if (text.isEmpty()) return;
  try {
    const MessageTemplate tmpl(Utf8(text));
    if (!tmpl.HasFields()) return;
    // The selected row, the first when none is.
    const QModelIndexList selected = previewTable_->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? 0 : selected.front().row();
    if (row < 0 || row >= static_cast<int>(preview_.rows.size())) return;
    const std::vector<std::string>& fields = preview_.rows[static_cast<size_t>(row)];
    std::string empty;
    const auto filled = tmpl.Fill(
        [&](const std::string& name) -> std::string_view {
          const auto at = std::ranges::find(preview_.columns, name);
          const auto i = static_cast<size_t>(at - preview_.columns.begin());
          return at == preview_.columns.end() || i >= fields.size() ? std::string_view()
                                                                    : std::string_view(fields[i]);
        },
        true, empty);
    if (filled) {
      const QString shown = Utf8(*filled);
      filledText_->setText(tr("Line %1: %2").arg(preview_.lines[static_cast<size_t>(row)]).arg(shown));
      filledText_->setLayoutDirection(DirectionOf(shown));
    }
  } catch (const std::exception& e) {
    filledText_->setText(QString::fromUtf8(e.what()));
  }
}

void CampaignWindow::RefreshSchedule() {
  scheduleAt_->setEnabled(scheduled_->isChecked());
  scheduleUtc_->setText(scheduled_->isChecked()
                            ? tr("%1 UTC").arg(scheduleAt_->dateTime().toUTC().toString(
                                  QStringLiteral("yyyy-MM-dd HH:mm")))
                            : tr("at once"));
}

void CampaignWindow::SaveText() {
  const QString text = message_->toPlainText();
  if (text.isEmpty()) return;
  QSettings settings;
  QStringList saved = settings.value(kSavedTextsKey).toStringList();
  saved.removeAll(text);
  saved.prepend(text);
  settings.setValue(kSavedTextsKey, saved);
  while (savedTexts_->count() > 1) savedTexts_->removeItem(1);
  savedTexts_->addItems(saved);
}

void CampaignWindow::UseSavedText(int index) {
  if (index > 0) message_->setPlainText(savedTexts_->itemText(index));
  savedTexts_->setCurrentIndex(0);
}

void CampaignWindow::AddExcludeList() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, tr("Opt-out lists"), QString(), tr("Lists (*.csv *.txt);;All files (*)"));
  excludeLists_->addItems(files);
}

QString CampaignWindow::DefaultJournalFor(const QString& receivers) const {
  const QFileInfo info(receivers);
  const QString base = info.dir().filePath(info.completeBaseName());
  QString path = base + QStringLiteral(".journal");
  for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
    path = QStringLiteral("%1-%2.journal").arg(base).arg(n);
  return path;
}

// --- Check ----------------------------------------------------------------

std::optional<StartOptions> CampaignWindow::StartOptionsFromFields(bool forStart) {
  StartOptions o;
  o.receivers = Utf8(receiversPath_->text());
  if (o.receivers.empty()) {
    Fail(tr("Choose a receivers file or paste the receivers first."));
    return std::nullopt;
  }
  if (forStart) {
    o.journal = Utf8(journalPath_->text());
    if (o.journal.empty()) {
      Fail(tr("Choose where the journal goes."));
      return std::nullopt;
    }
  }
  CampaignSettings& s = o.settings;
  s.message = Utf8(message_->toPlainText());
  s.sender = Utf8(sender_->text());
  s.batch = batch_->value();
  s.rate = rate_->value();
  if (!pricePerPart_->text().trimmed().isEmpty()) {
    bool ok = false;
    const qlonglong price = pricePerPart_->text().trimmed().toLongLong(&ok);
    if (!ok || !limits::kPricePerPart.Holds(price)) {
      Fail(tr("The price per part takes a whole number of Rials from %1 to %2.")
               .arg(limits::kPricePerPart.lowest)
               .arg(limits::kPricePerPart.highest));
      return std::nullopt;
    }
    s.pricePerPart = price;
  }
  if (scheduled_->isChecked()) {
    const int64_t at = scheduleAt_->dateTime().toSecsSinceEpoch();
    if (auto problem = ScheduleProblem(at, Now())) {
      Fail(tr("The delivery time %1").arg(Utf8(*problem)));
      return std::nullopt;
    }
    s.unixdate = at;
  }
  ImportOptions& import = o.import;
  if (IsWorkbook(o.receivers))
    import.sheet = Utf8(sheet_->currentData().toString());
  else
    import.separator = static_cast<char>(separator_->currentData().toInt());
  import.receiverColumn = ReceiverColumnChosen();
  import.keepBadRows = skipBadRows_->isChecked();
  import.allowEmptyFields = allowEmptyFields_->isChecked();
  import.allowAnyNumber = allowAnyNumber_->isChecked();
  const std::string region = Utf8(region_->text().trimmed());
  if (!phone::IsKnownRegion(region)) {
    Fail(tr("The region takes a region code of the phone number library, e.g. IR or DE."));
    return std::nullopt;
  }
  import.region = region;
  for (int i = 0; i < excludeLists_->count(); ++i)
    o.exclude.push_back(Utf8(excludeLists_->item(i)->text()));
  o.allowShortCredit = allowShortCredit_->isChecked();
  const std::string url = Utf8(serviceUrl_->text().trimmed());
  if (!url.empty() && url != Settings::Instance().ServiceUrl()) o.target.serviceUrl = url;
  o.connection.apikey = ApiKey(apiKey_->text().toStdU16String());
  if (o.connection.apikey.Empty()) {
    Fail(tr("Type the account's API key."));
    return std::nullopt;
  }
  try {
    const auto refused = PrepareText(o);
    if (refused) {
      switch (refused->kind) {
        case TextRefusal::kNotATemplate:
          Fail(tr("The text: %1").arg(Utf8(refused->detail)));
          break;
        case TextRefusal::kMissingColumn:
          Fail(tr("The text uses {%1}, but %2 has no column of that name.")
                   .arg(Utf8(refused->detail), receiversPath_->text()));
          break;
        case TextRefusal::kMessage:
          Fail(tr("The text %1").arg(Utf8(refused->detail)));
          break;
        case TextRefusal::kSender:
          Fail(tr("The sender %1").arg(Utf8(refused->detail)));
          break;
      }
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
    return std::nullopt;
  }
  return o;
}

void CampaignWindow::RunCheck() {
  if (run_.Running()) return;
  auto options = StartOptionsFromFields(false);
  if (!options) return;
  checked_.reset();
  badRows_.clear();
  badRowsTable_->setRowCount(0);
  checkPreview_->setRowCount(0);
  creditVerdict_->clear();
  checkSummary_->setText(tr("Checking the receivers..."));
  checkProgress_->setRange(0, 0);  // busy until the import tells how far it has read
  checkProgress_->setTextVisible(false);
  pages_->setCurrentIndex(kCheckPage);
  checking_ = true;
  SetRunning(true);
  run_.Start(
      [this, options = std::move(*options)](Observer& observer, std::stop_token stop) mutable {
        options.import.previewRows = kCheckPreviewRows;
        DryRunResult result = DryRunCampaign(options, observer, stop);
        return CampaignRun::Finish([this, result = std::move(result)] {
          checking_ = false;
          SetRunning(false);
          ShowCheck(result);
        });
      },
      [this](const QString& error) {
        checking_ = false;
        SetRunning(false);
        checkProgress_->setRange(0, 1);
        checkSummary_->setText(tr("The check failed."));
        Fail(error);
      });
}

void CampaignWindow::ShowCheck(const DryRunResult& result) {
  checkProgress_->setRange(0, 1);
  checkProgress_->setValue(1);
  checkProgress_->setTextVisible(false);
  badRows_ = run_.TakeBadRows();
  if (result.refusal == Refusal::kStopRequested) {
    checkSummary_->setText(tr("The check was stopped; nothing was sent or written."));
    return;
  }
  const ImportResult& r = result.imported;
  QStringList byParts;
  for (const auto& [parts, rows] : r.byParts)
    byParts << (parts == 1 ? tr("%1 with 1 part").arg(rows)
                           : tr("%1 with %2 parts").arg(rows).arg(parts));
  checkSummary_->setText(
      tr("%1 rows read: %2 to send, %3 bad (%4 duplicates), %5 excluded.\n"
         "Parts: %6 in total (%7).")
          .arg(r.rows)
          .arg(r.rows - r.bad - r.excluded)
          .arg(r.bad)
          .arg(r.duplicates)
          .arg(r.excluded)
          .arg(r.parts)
          .arg(byParts.isEmpty() ? tr("none") : byParts.join(QStringLiteral(", "))));
  if (result.credit) {
    const CreditVerdict& c = *result.credit;
    QString verdict = tr("Credit: %1 Rials.").arg(Rials(c.credit));
    if (c.pricePerPart) {
      const auto cost = c.Cost();
      verdict += QLatin1Char(' ') + tr("Cost: %1 Rials.").arg(cost ? Rials(*cost) : tr("too large"));
      verdict += QLatin1Char(' ') + (c.Covers() ? tr("Covered.")
                                                : tr("Short by %1 Rials.")
                                                      .arg(cost ? Rials(*cost - c.credit)
                                                                : tr("more than can be counted")));
    } else {
      verdict += QLatin1Char(' ') + tr("No price per part given: the cost is not figured.");
    }
    creditVerdict_->setText(verdict);
  }
  if (badRows_.size() < static_cast<size_t>(r.bad))
    checkSummary_->setText(checkSummary_->text() + QLatin1Char('\n') +
                           tr("The first %1 bad rows are listed.").arg(badRows_.size()));
  // Grouped by kind as the tool sums them up: the most rows first, each
  // group in line order.
  BadRowTally tally(0);
  for (const BadRow& b : badRows_) tally.Add(b);
  const std::vector<BadRowTally::Group> groups = tally.Groups();
  auto rank = [&](BadRowKind kind) {
    return std::ranges::find(groups, kind, &BadRowTally::Group::kind) - groups.begin();
  };
  std::ranges::stable_sort(badRows_, [&](const BadRow& a, const BadRow& b) {
    const auto ra = rank(a.kind), rb = rank(b.kind);
    return ra != rb ? ra < rb : a.line < b.line;
  });
  badRowsTable_->setRowCount(static_cast<int>(badRows_.size()));
  for (size_t i = 0; i < badRows_.size(); ++i) {
    const BadRow& b = badRows_[i];
    const int row = static_cast<int>(i);
    const int64_t count = groups[static_cast<size_t>(rank(b.kind))].count;
    badRowsTable_->setItem(row, 0, new QTableWidgetItem(QString::number(b.line)));
    badRowsTable_->setItem(row, 1, new QTableWidgetItem(Utf8(b.receiver)));
    badRowsTable_->setItem(
        row, 2, new QTableWidgetItem(tr("%1 (%2)").arg(Utf8(std::string(BadRowKindLabel(b.kind))))
                                         .arg(count)));
    badRowsTable_->setItem(row, 3, new QTableWidgetItem(Utf8(b.reason)));
  }
  checkPreview_->setRowCount(static_cast<int>(r.preview.size()));
  for (size_t i = 0; i < r.preview.size(); ++i) {
    const PreviewRow& p = r.preview[i];
    const int row = static_cast<int>(i);
    const QString parts =
        p.parts.parts == 1
            ? tr("1 part, %1, %2 left").arg(p.parts.gsm ? tr("GSM 7-bit") : tr("UCS-2")).arg(p.room)
            : tr("%1 parts, %2, %3 left")
                  .arg(p.parts.parts)
                  .arg(p.parts.gsm ? tr("GSM 7-bit") : tr("UCS-2"))
                  .arg(p.room);
    const QString text = Utf8(p.text);
    auto* textItem = new QTableWidgetItem(text);
    textItem->setTextAlignment(Qt::AlignVCenter |
                               (ReadsRightToLeft(text) ? Qt::AlignRight : Qt::AlignLeft));
    checkPreview_->setItem(row, 0, new QTableWidgetItem(QString::number(p.line)));
    checkPreview_->setItem(row, 1, new QTableWidgetItem(Utf8(p.receiver)));
    checkPreview_->setItem(row, 2, new QTableWidgetItem(parts));
    checkPreview_->setItem(row, 3, textItem);
  }
  checkPreview_->resizeColumnsToContents();
  badRowsTable_->resizeColumnsToContents();
  checked_ = result;
  RefreshStartButton();
  if (result.refusal == Refusal::kBadRows)
    checkSummary_->setText(checkSummary_->text() + QLatin1Char('\n') +
                           tr("%1 bad rows: a start would send nothing (tick \"Skip bad rows\" "
                              "to send the others).")
                               .arg(r.bad));
}

void CampaignWindow::ExportBadRows() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Bad rows"), QString(),
                                                    tr("CSV files (*.csv)"));
  if (!path.isEmpty()) ExportBadRowsTo(path);
}

bool CampaignWindow::ExportBadRowsTo(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Fail(tr("Cannot write %1: %2").arg(path, file.errorString()));
    return false;
  }
  // Every bad row in line order; a cell a spreadsheet would take for a
  // formula is written as text.
  std::vector<const BadRow*> rows;
  for (const BadRow& b : badRows_) rows.push_back(&b);
  std::ranges::stable_sort(rows, {}, &BadRow::line);
  std::string out = "line,receiver,kind,reason\r\n";
  for (const BadRow* b : rows)
    out += std::to_string(b->line) + ',' + csv::TextField(b->receiver) + ',' +
           std::string(BadRowKindName(b->kind)) + ',' + csv::TextField(b->reason) + "\r\n";
  if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())) {
    Fail(tr("Cannot write %1: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

void CampaignWindow::RefreshStartButton() {
  startButton_->setEnabled(!run_.Running() && checked_ && checked_->refusal == Refusal::kNone);
  if (!run_.Running())
    startButton_->setToolTip(checked_ ? QString() : tr("Check the campaign first."));
}

// --- Send -----------------------------------------------------------------

void CampaignWindow::StartSending() {
  if (run_.Running() || !checked_ || checked_->refusal != Refusal::kNone) return;
  auto options = StartOptionsFromFields(true);
  if (!options) return;
  QSettings settings;
  QStringList recent = settings.value(kRecentJournalsKey).toStringList();
  recent.removeAll(journalPath_->text());
  recent.prepend(journalPath_->text());
  settings.setValue(kRecentJournalsKey, recent.mid(0, 10));
  sendOutcome_->clear();
  throttle_->clear();
  sendCounts_->setText(tr("Reading the receivers into the journal..."));
  sendProgress_->setRange(0, 0);
  SetRunning(true);
  run_.Start(
      [this, options = std::move(*options)](Observer& observer, std::stop_token stop) {
        StartResult result = StartCampaign(options, observer, stop);
        return CampaignRun::Finish([this, result = std::move(result)] { SendFinished(result); });
      },
      [this](const QString& error) {
        SetRunning(false);
        sendProgress_->setRange(0, 1);
        sendOutcome_->setText(error);
        Fail(error);
        if (closeWhenDone_) close();
      });
}

void CampaignWindow::StopSending() {
  if (!run_.Running()) return;
  run_.RequestStop();
  stopButton_->setEnabled(false);
  sendOutcome_->setText(tr("Stopping: the calls in flight are coming back and being recorded..."));
}

void CampaignWindow::ShowProgress(const SendProgress& p) {
  const StateCounts& c = p.counts;
  const int64_t total = std::max<int64_t>(p.total, 1);
  const int64_t open = c[RowState::kPending] + c[RowState::kInFlight];
  // Bars hold int: the rows scaled to thousandths.
  sendProgress_->setRange(0, 1000);
  sendProgress_->setFormat(QStringLiteral("%p%"));
  sendProgress_->setValue(static_cast<int>((total - open) * 1000 / total));
  QString left;
  if (p.rate > 0 && c[RowState::kPending] > 0) {
    const auto seconds = static_cast<int64_t>(static_cast<double>(c[RowState::kPending]) / p.rate);
    left = tr(", about %1 left")
               .arg(QTime(0, 0).addSecs(static_cast<int>(std::min<int64_t>(seconds, 86399)))
                        .toString(QStringLiteral("HH:mm:ss")));
  }
  sendCounts_->setText(tr("Sent %1 of %2; pending %3, uncertain %4; %5 messages/s%6")
                           .arg(c[RowState::kSent])
                           .arg(p.total)
                           .arg(c[RowState::kPending] + c[RowState::kInFlight])
                           .arg(c[RowState::kUncertain])
                           .arg(p.rate, 0, 'f', 1)
                           .arg(left));
}

void CampaignWindow::ShowImportProgress(const ImportProgress& p) {
  QProgressBar* bar = checking_ ? checkProgress_ : sendProgress_;
  const QString rows = tr("%1 rows read").arg(p.rows);
  if (p.fileBytes > 0) {
    // Bars hold int: the bytes scaled to thousandths.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::min<uint64_t>(p.bytesRead, p.fileBytes) * 1000 / p.fileBytes));
    bar->setFormat(rows + QStringLiteral(" (%p%)"));
    bar->setTextVisible(true);
  }
  if (checking_)
    checkSummary_->setText(tr("Checking the receivers: %1...").arg(rows));
  else
    sendCounts_->setText(tr("Reading the receivers into the journal: %1...").arg(rows));
}

void CampaignWindow::ShowThrottle(const ThrottleReport& t) {
  if (t.slower)
    throttle_->setText(tr("Service busy, slowed to %1/s").arg(t.rate, 0, 'f', 1));
  else
    throttle_->setText(t.rate > 0 ? tr("Rate back up to %1/s").arg(t.rate, 0, 'f', 1) : QString());
}

void CampaignWindow::SendFinished(const StartResult& result) {
  SetRunning(false);
  sendProgress_->setRange(0, 1000);
  badRows_ = run_.TakeBadRows();
  switch (result.refusal) {
    case Refusal::kStopRequested:
      sendOutcome_->setText(tr("The start was stopped while reading the receivers; nothing was "
                               "sent and the journal was removed."));
      break;
    case Refusal::kBadRows:
      Fail(tr("%1 bad rows in %2; nothing was sent (tick \"Skip bad rows\" to send the others).")
               .arg(result.imported.bad)
               .arg(receiversPath_->text()));
      break;
    case Refusal::kShortCredit: {
      const CreditVerdict& c = *result.credit;
      Fail(tr("The campaign's %1 parts at %2 Rials cost %3 Rials, more than the credit of %4 "
              "Rials; nothing was sent.")
               .arg(c.parts)
               .arg(c.pricePerPart.value_or(0))
               .arg(c.Cost().value_or(0))
               .arg(c.credit));
      break;
    }
    case Refusal::kNone: {
      const StateCounts& c = result.sent.counts;
      QString text = tr("Sent %1 of %2 rows (pending %3, uncertain %4, skipped %5, excluded %6).")
                         .arg(c[RowState::kSent])
                         .arg(c.Total())
                         .arg(c[RowState::kPending])
                         .arg(c[RowState::kUncertain])
                         .arg(c[RowState::kSkipped])
                         .arg(c[RowState::kExcluded]);
      if (result.sent.interrupted)
        text += QLatin1Char(' ') + tr("Stopped: the journal holds every row; resume it to send "
                                      "the rest.");
      else if (!result.sent.stopReason.empty())
        text += QLatin1Char(' ') + tr("Stopped early: %1").arg(Utf8(result.sent.stopReason));
      sendOutcome_->setText(text);
      if (!closeWhenDone_) journalPage_->OpenJournal(journalPath_->text());
      break;
    }
  }
  if (closeWhenDone_) close();
}

// --- Common ---------------------------------------------------------------

void CampaignWindow::Fail(const QString& text) { ShowError(this, text); }

void CampaignWindow::SetRunning(bool running) {
  stopButton_->setEnabled(running);
  checkStop_->setEnabled(running);
  for (const char* name : {"CheckButton", "BrowseReceivers", "UsePasted"})
    if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setEnabled(!running);
  RefreshStartButton();
  if (running) startButton_->setEnabled(false);
}

void CampaignWindow::closeEvent(QCloseEvent* event) {
  if (!Busy()) return event->accept();
  event->ignore();
  if (closeWhenDone_) return;  // stopping already
  if (!Confirm(this, tr("A campaign run is going on. Stop it cleanly and close?"))) return;
  closeWhenDone_ = true;
  StopSending();
  journalPage_->RequestStop();
}

}  // namespace tolumbra::campaign_window
