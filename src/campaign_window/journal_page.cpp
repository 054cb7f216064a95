/*
 * Shows one recorded campaign from its journal file and works on it: resume, track, cancel, settle
 * uncertain rows, export. OpenJournal sets the current path the other actions rely on and fills
 * the table and summary. Resume, track and cancel share a route: RunOptions gathers the common
 * options, the table's model closes the journal, run_ does the work, and RunEnded reopens the
 * journal with the outcome shown. Settling also closes and reopens the model but works directly,
 * without run_. Exports open the journal separately and follow the filter above the table. A move
 * to another address waits in retarget_ until a run takes it.
 */
#include "campaign_window/journal_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <fstream>
#include <set>

#include "campaign/limits.h"
#include "campaign/report_export.h"
#include "campaign_window/report_model.h"
#include "campaign_window/widget_text.h"
#include "campaign_window/window_dialogs.h"
#include "contract/settings.h"
#include "platform/exception.h"

namespace tolumbra::campaign_window {

using namespace tolumbra::campaign;

namespace {



// The rows by state as one bar, a colour each.
class StateBar final : public QWidget {
 public:
  // A bare widget has no size hint of its own, so without this minimum the layout could squeeze
  // the bar to no height.
  explicit StateBar(QWidget* parent) : QWidget(parent) { setMinimumHeight(14); }
  void SetCounts(const StateCounts& counts) {
    counts_ = counts;
    update();
  }

 protected:
  // Each state gets a share of the width equal to its share of the rows: at 200 pixels wide, 50 of
  // 100 rows make a 100 pixel stripe. Stripes follow the order of kRowStates.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int64_t total = counts_.Total();
    // With no rows only the background is drawn; going on would divide by zero.
    if (total <= 0) return;
    // Indexed by a state's place in kRowStates, not by its enum value. A state added or moved
    // there needs the same change here, and the list must never be shorter than kRowStates.
    static const QColor kColours[] = {QColor(0xb0, 0xb0, 0xb0), QColor(0x42, 0x85, 0xf4),
                                      QColor(0x34, 0xa8, 0x53), QColor(0xfb, 0xbc, 0x04),
                                      QColor(0xea, 0x43, 0x35), QColor(0x80, 0x60, 0xa0),
                                      QColor(0x50, 0x50, 0x50)};
    // The position is kept as a fraction, so rounding does not add up from stripe to stripe and
    // the last one ends at the right edge.
    double x = 0;
    for (size_t i = 0; i < std::size(kRowStates); ++i) {
      const double w = width() * static_cast<double>(counts_[kRowStates[i]]) / total;
      painter.fillRect(QRectF(x, 0, w, height()), kColours[i]);
      x += w;
    }
  }

 private:
  StateCounts counts_;
};

// States with a count of zero are left out, so the text stays short; when nothing is left it says
// so instead of returning an empty string.
QString CountsText(const StateCounts& c) {
  QStringList parts;
  for (RowState s : kRowStates)
    if (c[s] > 0) parts << QStringLiteral("%1 %2").arg(Utf8(std::string(StateName(s)))).arg(c[s]);
  return parts.isEmpty() ? QObject::tr("no rows") : parts.join(QStringLiteral(", "));
}

}  // namespace

// The service address comes as a function, not a value, and is asked again at each use, so the
// page follows what the window's field holds at that moment. The object names given here matter
// beyond styling: SetRunning finds the buttons by them.
JournalPage::JournalPage(std::function<QString()> serviceUrl, QWidget* parent)
    : QWidget(parent), serviceUrl_(std::move(serviceUrl)), run_(this) {
  setObjectName(QStringLiteral("JournalPage"));
  auto* layout = new QVBoxLayout(this);
  auto* openRow = new QHBoxLayout;
  recent_ = Named(new QComboBox(this), "RecentJournals");
  auto* browse = Named(new QPushButton(tr("Open journal..."), this), "OpenJournal");
  openRow->addWidget(new QLabel(tr("Recent:"), this));
  openRow->addWidget(recent_, 1);
  openRow->addWidget(browse);
  layout->addLayout(openRow);

  auto* form = new QFormLayout;
  file_ = Named(new QLabel(tr("No journal open."), this), "JournalFile");
  auto* targetRow = new QHBoxLayout;
  target_ = Named(new QLabel(this), "JournalTarget");
  target_->setWordWrap(true);
  retargetButton_ = Named(new QPushButton(tr("Move to this window's address..."), this),
                          "RetargetButton");
  targetRow->addWidget(target_, 1);
  targetRow->addWidget(retargetButton_);
  apiKey_ = Named(new QLineEdit(this), "JournalApiKey");
  apiKey_->setEchoMode(QLineEdit::Password);
  apiKey_->setPlaceholderText(tr("asked for every run; never stored"));
  form->addRow(tr("Journal:"), file_);
  form->addRow(tr("Sends to:"), targetRow);
  form->addRow(tr("API key:"), apiKey_);
  layout->addLayout(form);

  summary_ = Named(new QLabel(this), "JournalSummary");
  summary_->setWordWrap(true);
  stateBar_ = Named(new StateBar(this), "StateBar");
  layout->addWidget(summary_);
  layout->addWidget(stateBar_);

  auto* actions = new QHBoxLayout;
  auto* resume = Named(new QPushButton(tr("Resume"), this), "ResumeButton");
  resendUncertain_ = Named(new QCheckBox(tr("Send uncertain rows again"), this), "ResendUncertain");
  auto* track = Named(new QPushButton(tr("Track delivery"), this), "TrackButton");
  auto* cancel = Named(new QPushButton(tr("Cancel campaign..."), this), "CancelButton");
  auto* stop = Named(new QPushButton(tr("Stop"), this), "JournalStop");
  actions->addWidget(resume);
  actions->addWidget(resendUncertain_);
  actions->addWidget(track);
  // The rounds' timing, in the tool's bounds (--every, --for).
  trackEvery_ = Named(new QDoubleSpinBox(this), "TrackEvery");
  // The range has to come before the value: a spin box clamps what it is given to its current
  // range, and the built-in upper limit is 99.99.
  trackEvery_->setRange(limits::kTrackEverySeconds.lowest, limits::kTrackEverySeconds.highest);
  trackEvery_->setDecimals(0);
  trackEvery_->setValue(limits::kDefaultTrackEverySeconds);
  trackEvery_->setPrefix(tr("every "));
  trackEvery_->setSuffix(tr(" s"));
  trackFor_ = Named(new QDoubleSpinBox(this), "TrackFor");
  trackFor_->setRange(limits::kTrackForSeconds.lowest, limits::kTrackForSeconds.highest);
  trackFor_->setDecimals(0);
  trackFor_->setValue(limits::kDefaultTrackForSeconds);
  trackFor_->setPrefix(tr("for "));
  trackFor_->setSuffix(tr(" s"));
  actions->addWidget(trackEvery_);
  actions->addWidget(trackFor_);
  actions->addWidget(cancel);
  actions->addWidget(stop);
  actions->addStretch(1);
  layout->addLayout(actions);
  progress_ = Named(new QProgressBar(this), "JournalProgress");
  status_ = Named(new QLabel(this), "JournalStatus");
  status_->setWordWrap(true);
  layout->addWidget(progress_);
  layout->addWidget(status_);

  auto* filterRow = new QHBoxLayout;
  stateFilter_ = Named(new QComboBox(this), "StateFilter");
  // The item data is the state's number, and -1 stands for no restriction. The readers of this box
  // test for zero or more before casting to RowState.
  stateFilter_->addItem(tr("All states"), -1);
  for (RowState s : kRowStates)
    stateFilter_->addItem(Utf8(std::string(StateName(s))), static_cast<int>(s));
  search_ = Named(new QLineEdit(this), "SearchBox");
  search_->setPlaceholderText(tr("Search receivers"));
  auto* markSent = Named(new QPushButton(tr("Mark sent"), this), "MarkSent");
  auto* sendAgain = Named(new QPushButton(tr("Send again"), this), "SendAgain");
  auto* exportCsv = Named(new QPushButton(tr("Export CSV..."), this), "ExportCsv");
  auto* exportJson = Named(new QPushButton(tr("Export JSON..."), this), "ExportJson");
  auto* exportXlsx = Named(new QPushButton(tr("Export Excel..."), this), "ExportXlsx");
  filterRow->addWidget(stateFilter_);
  filterRow->addWidget(search_, 1);
  filterRow->addWidget(markSent);
  filterRow->addWidget(sendAgain);
  filterRow->addWidget(exportCsv);
  filterRow->addWidget(exportJson);
  filterRow->addWidget(exportXlsx);
  layout->addLayout(filterRow);

  model_ = new ReportModel(this);
  table_ = Named(new QTableView(this), "ReportTable");
  table_->setModel(model_);
  // Settle reads selectedRows(), which reports only rows selected across all their columns, so
  // selection by whole rows is what makes a single click count.
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setVisible(false);
  // Fixed row heights: the view never measures rows it does not show.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  layout->addWidget(table_, 1);

  // The handlers are set once and serve every run started from this page. They change widgets
  // directly, so they have to be called on the GUI thread.
  RunHandlers& handlers = run_.Handlers();
  handlers.progress = [this](const SendProgress& p) {
    // At least 1, so a report with no rows does not divide by zero; it then shows as complete.
    const int64_t total = std::max<int64_t>(p.total, 1);
    const int64_t open = p.counts[RowState::kPending] + p.counts[RowState::kInFlight];
    // Set with every report because SetRunning leaves the bar in its busy form. The scale is
    // thousandths rather than rows, which keeps the value within an int however large the campaign
    // is.
    progress_->setRange(0, 1000);
    // Rows neither pending nor in flight count as done, whatever became of them. With 200 rows, 30
    // pending and 20 in flight, this gives 150 * 1000 / 200 = 750. Multiplying first keeps the
    // integer division from dropping the fraction.
    progress_->setValue(static_cast<int>((total - open) * 1000 / total));
    status_->setText(tr("Sent %1 of %2; pending %3, uncertain %4; %5 messages/s")
                         .arg(p.counts[RowState::kSent])
                         .arg(p.total)
                         .arg(open)
                         .arg(p.counts[RowState::kUncertain])
                         .arg(p.rate, 0, 'f', 1));
    static_cast<StateBar*>(stateBar_)->SetCounts(p.counts);
  };
  // Only a slowdown is announced; other throttle reports leave the status line as it is, and the
  // next progress report replaces the notice.
  handlers.throttle = [this](const ThrottleReport& t) {
    if (t.slower) status_->setText(tr("Service busy, slowed to %1/s").arg(t.rate, 0, 'f', 1));
  };
  handlers.trackRound = [this](const TrackRound& r) {
    // A maximum of 0 would turn the bar into a busy indicator, so a round that follows nothing
    // still gets a range of 1.
    progress_->setRange(0, static_cast<int>(std::max<int64_t>(r.followed, 1)));
    progress_->setValue(static_cast<int>(r.asked));
    QStringList statuses;
    for (const auto& [status, count] : r.statuses)
      statuses << tr("status %1: %2").arg(status).arg(count);
    status_->setText(tr("Round %1: asked %2 of %3. %4")
                         .arg(r.round)
                         .arg(r.asked)
                         .arg(r.followed)
                         .arg(statuses.join(QStringLiteral(", "))));
  };
  // Tells what was changed in the journal before the run's own work. When nothing was, the status
  // text set at the start stays.
  handlers.prepared = [this](const Preparation& p) {
    QStringList said;
    if (p.inFlightMadeUncertain)
      said << tr("%1 rows a stopped run left in flight are now uncertain.")
                  .arg(p.inFlightMadeUncertain);
    if (p.uncertainRequeued) said << tr("%1 uncertain rows go again.").arg(p.uncertainRequeued);
    if (p.movedTo) said << tr("The campaign now sends to %1.").arg(Utf8(p.movedTo->Address()));
    if (!said.isEmpty()) status_->setText(said.join(QLatin1Char(' ')));
  };

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  // The activated signal comes only from the operator's choice, so RefreshRecent can refill the
  // box without opening a journal. Entry 0 is the caption, not a path.
  connect(recent_, &QComboBox::activated, this, [this](int i) {
    if (i > 0) OpenJournal(recent_->itemText(i));
  });
  connect(retargetButton_, &QPushButton::clicked, this, [this] { Retarget(); });
  connect(resume, &QPushButton::clicked, this, [this] { Resume(); });
  connect(track, &QPushButton::clicked, this, [this] { TrackDelivery(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelCampaign(); });
  connect(stop, &QPushButton::clicked, this, [this] { RequestStop(); });
  connect(markSent, &QPushButton::clicked, this, [this] { Settle(true); });
  connect(sendAgain, &QPushButton::clicked, this, [this] { Settle(false); });
  connect(exportCsv, &QPushButton::clicked, this, [this] { Export(false); });
  connect(exportJson, &QPushButton::clicked, this, [this] { Export(true); });
  connect(exportXlsx, &QPushButton::clicked, this, [this] { ExportXlsx(); });
  // Builds the same filter as ShownRows, which the exports use; a new criterion has to go into
  // both, or the exported rows will differ from those on screen. It runs on every keystroke in the
  // search box.
  auto refilter = [this] {
    Journal::RowFilter filter;
    const int state = stateFilter_->currentData().toInt();
    if (state >= 0) filter.onlyState = static_cast<RowState>(state);
    filter.search = Utf8(search_->text().trimmed());
    try {
      model_->SetFilter(std::move(filter));
    } catch (const std::exception& e) {
      ShowError(this, QString::fromUtf8(e.what()));
    }
  };
  connect(stateFilter_, &QComboBox::currentIndexChanged, this, refilter);
  connect(search_, &QLineEdit::textChanged, this, refilter);
  RefreshRecent();
  // Has to come after the buttons and the progress bar are made, since it looks them up and sets
  // their first enabled state.
  SetRunning(false);
}

JournalPage::~JournalPage() = default;

void JournalPage::RefreshRecent() {
  recent_->clear();
  recent_->addItem(tr("Recent journals..."));
  // Paths whose file is gone are hidden here but stay in the settings, so a journal on a drive
  // that is not connected shows up again later.
  for (const QString& path : QSettings().value(kRecentJournalsKey).toStringList())
    if (QFileInfo::exists(path)) recent_->addItem(path);
}

void JournalPage::Browse() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Open journal"), QString(),
                                                    tr("Journals (*.journal *.db);;All files (*)"));
  if (!path.isEmpty()) OpenJournal(path);
}

// Opens a journal in the table and makes it the current one. Returns false while a run is going
// on, without a message, or when the model cannot open the file, with the error shown.
bool JournalPage::OpenJournal(const QString& path) {
  if (run_.Running()) return false;
  try {
    // The model goes first because it can throw: path_, the labels and the recent list change only
    // after it has succeeded.
    model_->Open(Utf8(path));
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
  path_ = Utf8(path);
  // A move was confirmed for the journal shown at that time and must not carry over to another
  // one.
  retarget_.reset();
  file_->setText(path);
  QSettings settings;
  QStringList recent = settings.value(kRecentJournalsKey).toStringList();
  // Removing before prepending moves a known path to the top instead of listing it twice. Only the
  // ten latest are kept, so an eleventh path pushes out the oldest.
  recent.removeAll(path);
  recent.prepend(path);
  settings.setValue(kRecentJournalsKey, recent.mid(0, 10));
  RefreshRecent();
  RefreshSummary();
  return true;
}

// Reads the report afresh from the journal file. A failure is put in the summary label rather than
// a dialog, and it does not undo the opening.
void JournalPage::RefreshSummary() {
  if (path_.empty()) return;
  try {
    CampaignReport report = ReportCampaign({path_, {}});
    const CampaignSummary& s = report.summary;
    QString text = tr("Rows: %1.").arg(CountsText(s.states));
    QStringList statuses;
    // The status is optional: sent rows without one are counted as "none yet".
    for (const auto& [status, count] : s.lastStatuses)
      statuses << (status ? tr("%1: %2").arg(*status).arg(count) : tr("none yet: %1").arg(count));
    if (!statuses.isEmpty())
      text += QLatin1Char(' ') + tr("Last statuses of the sent rows: %1.").arg(statuses.join(", "));
    text += QLatin1Char(' ') + tr("Parts sent: %1.").arg(s.partsSent);
    if (s.cost) text += QLatin1Char(' ') + tr("Cost: %1 Rials.").arg(*s.cost);
    summary_->setText(text);
    static_cast<StateBar*>(stateBar_)->SetCounts(s.states);
    // A journal bound to another service says so; moving it is a step of its own.
    const QString here = serviceUrl_();
    if (report.target) {
      const QString there = Utf8(report.target->serviceUrl);
      // The addresses are compared as plain text, so even a trailing slash makes them differ. An
      // empty address in the window never counts as elsewhere, as there would be nowhere to move
      // to.
      const bool elsewhere = !here.isEmpty() && here != there;
      // Both values go into one arg call, which fills the markers in a single pass; chained calls
      // could take a percent sequence inside the first address for a marker.
      target_->setText(elsewhere ? tr("%1 — not this window's service address %2.")
                                       .arg(Utf8(report.target->Address()), here)
                                 : Utf8(report.target->Address()));
      retargetButton_->setVisible(elsewhere);
    } else {
      // A journal without a recorded target has nothing to compare, so no move is offered.
      target_->setText(tr("the build's service (recorded before targets were kept)"));
      retargetButton_->setVisible(false);
    }
    if (retarget_) target_->setText(target_->text() + QLatin1Char(' ') +
                                    tr("Moves to %1 with the next run.").arg(Utf8(*retarget_)));
  } catch (const std::exception& e) {
    summary_->setText(QString::fromUtf8(e.what()));
  }
}

// Writes nothing to the journal. It only notes the address after the operator agrees; RunOptions
// hands it to the next run, and opening a journal before that drops it.
void JournalPage::Retarget() {
  const QString here = serviceUrl_();
  if (here.isEmpty() || path_.empty()) return;
  if (!Confirm(this, tr("Move this campaign to %1? Its later runs send there, and the move is "
                        "recorded in its history.")
                         .arg(here)))
    return;
  retarget_ = Utf8(here);
  RefreshSummary();
}

// Collects what resume, track and cancel have in common. Gives nullopt, after showing the reason,
// when no journal is open or a needed key is missing. Callers ask before closing the model, so a
// refusal leaves the table as it was.
std::optional<JournalRun> JournalPage::RunOptions(bool needsKey) {
  if (path_.empty()) {
    ShowError(this, tr("Open a journal first."));
    return std::nullopt;
  }
  JournalRun options;
  options.journal = path_;
  // A confirmed move takes precedence and leaves options.target alone. Otherwise the window's
  // address is passed on only if it is filled in and differs from the one in Settings.
  if (retarget_) {
    options.retarget = retarget_;
  } else {
    const std::string here = Utf8(serviceUrl_());
    if (!here.empty() && here != Settings::Instance().ServiceUrl()) options.target.serviceUrl = here;
  }
  options.connection.apikey = ApiKey(apiKey_->text().toStdU16String());
  if (needsKey && options.connection.apikey.Empty()) {
    ShowError(this, tr("Type the account's API key."));
    return std::nullopt;
  }
  return options;
}

// Hands the journal from the table to a run and gets it back in RunEnded. The options are complete
// before the run starts and move into it, so later changes to the fields do not affect it.
void JournalPage::Resume() {
  if (run_.Running()) return;
  auto run = RunOptions(true);
  if (!run) return;
  ResumeOptions options;
  // Fills only the part shared with the other runs; the fields particular to resuming are set
  // afterwards.
  static_cast<JournalRun&>(options) = std::move(*run);
  options.resendUncertain = resendUncertain_->isChecked();
  model_->Close();  // the run takes the journal over
  SetRunning(true);
  status_->setText(tr("Resuming..."));
  run_.Start(
      [this, options = std::move(options)](Observer& observer, std::stop_token stop) {
        // This function does the campaign work and touches no widget. What has to change on the
        // page goes into the closure given to Finish, which copies the result because it outlives
        // this call.
        const ResumeResult r = ResumeCampaign(options, observer, stop);
        return CampaignRun::Finish([this, r] {
          const StateCounts& c = r.sent.counts;
          QString text = tr("Sent %1 of %2 rows (pending %3, uncertain %4).")
                             .arg(c[RowState::kSent])
                             .arg(c.Total())
                             .arg(c[RowState::kPending])
                             .arg(c[RowState::kUncertain]);
          // An interruption takes precedence over a stop reason, so only one of the two
          // explanations is added.
          if (r.sent.interrupted) text += QLatin1Char(' ') + tr("Stopped: resume again to send the rest.");
          else if (!r.sent.stopReason.empty())
            text += QLatin1Char(' ') + tr("Stopped early: %1").arg(Utf8(r.sent.stopReason));
          RunEnded(text);
        });
      },
      [this](const QString& error) {
        // RunEnded comes first, so the journal is open again and the buttons work by the time the
        // error is shown.
        RunEnded(error);
        ShowError(this, error);
      });
}

// Follows the same handover as Resume and also needs the key. The two spin boxes give the time
// between rounds and the total time, in seconds.
void JournalPage::TrackDelivery() {
  if (run_.Running()) return;
  auto run = RunOptions(true);
  if (!run) return;
  TrackCampaignOptions options;
  static_cast<JournalRun&>(options) = std::move(*run);
  options.track.every = trackEvery_->value();
  options.track.forSeconds = trackFor_->value();
  model_->Close();
  SetRunning(true);
  status_->setText(tr("Asking the delivery statuses..."));
  run_.Start(
      [this, options = std::move(options)](Observer& observer, std::stop_token stop) {
        const TrackSummary t = TrackCampaign(options, observer, stop);
        return CampaignRun::Finish([this, t] {
          RunEnded(tr("%1 rounds, %2 statuses changed; %3 messages still followed.")
                       .arg(t.rounds)
                       .arg(t.changes)
                       .arg(t.unfinished));
        });
      },
      [this](const QString& error) {
        RunEnded(error);
        ShowError(this, error);
      });
}

// Settles the selected rows by hand: true marks them sent, false queues them for the next resume.
// It blocks until done, so there is no progress and no stop.
void JournalPage::Settle(bool sent) {
  if (run_.Running() || path_.empty()) return;
  // The selection comes in no dependable order; the set sorts the line numbers and drops
  // duplicates, which the joining below depends on. They have to be collected before the model is
  // closed.
  std::set<int64_t> lines;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    if (auto row = model_->Row(index.row())) lines.insert(row->line);
  if (lines.empty()) return ShowError(this, tr("Select the uncertain rows to settle."));
  LineSelection selection;
  for (int64_t line : lines) {
    if (!selection.ranges.empty() && selection.ranges.back().last + 1 == line)
      selection.ranges.back().last = line;
    else
      selection.ranges.push_back({line, line});
  }
  SettleOptions options;
  options.journal = path_;
  (sent ? options.sent : options.resend) = selection;
  try {
    model_->Close();
    const SettleResult r = SettleCampaign(options);
    status_->setText(sent ? tr("%1 rows marked sent; %2 still uncertain.")
                                .arg(r.markedSent)
                                .arg(r.stillUncertain)
                          : tr("%1 rows go again with the next resume; %2 still uncertain.")
                                .arg(r.queued)
                                .arg(r.stillUncertain));
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
  }
  // Reached after success and failure alike, because the model was closed above and the table
  // would otherwise stay without its journal. The status text survives, since OpenJournal does not
  // set it.
  OpenJournal(Utf8(path_));
}

// Finds out first whether the service must be asked. That decides both whether the API key is
// required and what the question to the operator says, so a campaign with nothing to take back can
// be cancelled without a key.
void JournalPage::CancelCampaign() {
  if (run_.Running() || path_.empty()) return;
  bool asks = false;
  try {
    asks = CancelAsksService(path_);
  } catch (const std::exception& e) {
    return ShowError(this, QString::fromUtf8(e.what()));
  }
  auto run = RunOptions(asks);
  if (!run) return;
  if (!Confirm(this, asks ? tr("Cancel this campaign? Rows not sent are called off, and the "
                               "service is asked to take back the scheduled messages.")
                          : tr("Cancel this campaign? Rows not sent are called off.")))
    return;
  CancelOptions options;
  static_cast<JournalRun&>(options) = std::move(*run);
  model_->Close();
  SetRunning(true);
  run_.Start(
      [this, options = std::move(options)](Observer& observer, std::stop_token) {
        // The full name is needed: inside this class the plain name finds the member function,
        // which hides the library's.
        const CancelResult r = tolumbra::campaign::CancelCampaign(options, observer);
        return CampaignRun::Finish([this, r] {
          QString text = tr("%1 rows called off; %2 messages taken back, %3 kept.")
                             .arg(r.summary.pendingCancelled)
                             .arg(r.summary.takenBack)
                             .arg(r.summary.kept);
          if (!r.summary.stopReason.empty())
            text += QLatin1Char(' ') + Utf8(r.summary.stopReason);
          RunEnded(text);
        });
      },
      [this](const QString& error) {
        RunEnded(error);
        ShowError(this, error);
      });
}

void JournalPage::Export(bool json) {
  if (path_.empty()) return;
  const QString path = QFileDialog::getSaveFileName(
      this, tr("Export the report"), QString(),
      json ? tr("JSON files (*.json)") : tr("CSV files (*.csv)"));
  if (!path.isEmpty()) ExportTo(path, json);
}

// Writes the rows matching the current filter, not the selected ones, and reports success. It asks
// nothing, so it can be called with a path already known.
bool JournalPage::ExportTo(const QString& path, bool json) {
  if (path_.empty()) return false;
  const Journal::RowFilter filter = ShownRows();
  try {
    // The journal is opened before the output file, so one that cannot be read leaves an existing
    // file at that path untouched. From the next line on the old content is gone, even if the
    // export then fails.
    Journal journal = Journal::OpenForReading(path_);
    std::ofstream out(Utf8(path), std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("cannot write " + Utf8(path));
    const int64_t rows =
        ExportRows(journal, filter, json ? ExportFormat::kJson : ExportFormat::kCsv, out);
    // Buffered data may fail to reach the disk only now, for instance when it is full, so the
    // stream is checked again after the flush and before success is reported.
    out.flush();
    if (!out) throw Exception("cannot write " + Utf8(path));
    status_->setText(tr("%1 rows written to %2.").arg(rows).arg(path));
    return true;
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

// The filter as the fields stand now. With "All states" onlyState stays unset, and spaces around
// the search text are ignored.
Journal::RowFilter JournalPage::ShownRows() const {
  Journal::RowFilter filter;
  const int state = stateFilter_->currentData().toInt();
  if (state >= 0) filter.onlyState = static_cast<RowState>(state);
  filter.search = Utf8(search_->text().trimmed());
  return filter;
}

void JournalPage::ExportXlsx() {
  if (path_.empty()) return;
  const QString path = QFileDialog::getSaveFileName(this, tr("Export the report"), QString(),
                                                    tr("Excel workbooks (*.xlsx)"));
  if (!path.isEmpty()) ExportXlsxTo(path);
}

// Same rules as ExportTo, but the library gets the path and writes the workbook itself, so there
// is no stream to check here.
bool JournalPage::ExportXlsxTo(const QString& path) {
  if (path_.empty()) return false;
  const Journal::RowFilter filter = ShownRows();
  try {
    Journal journal = Journal::OpenForReading(path_);
    const int64_t rows = ExportRowsXlsx(journal, filter, Utf8(path));
    status_->setText(tr("%1 rows written to %2.").arg(rows).arg(path));
    return true;
  } catch (const std::exception& e) {
    ShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

// Only asks: the page stays in its running state until the run ends and RunEnded is called.
void JournalPage::RequestStop() { run_.RequestStop(); }

// Switches between idle and running. A name that matches no button is skipped silently, so
// renaming one in the constructor without changing it here leaves it enabled during a run. The
// export buttons are not in the list and stay usable.
void JournalPage::SetRunning(bool running) {
  for (const char* name : {"ResumeButton", "TrackButton", "CancelButton", "MarkSent", "SendAgain",
                           "OpenJournal", "RetargetButton"})
    if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setEnabled(!running);
  recent_->setEnabled(!running);
  if (auto* stop = findChild<QPushButton*>(QStringLiteral("JournalStop"))) stop->setEnabled(running);
  // A range of 0 to 0 shows a moving busy bar until the first report sets real limits.
  if (running) progress_->setRange(0, 0);
}

// The common end of a run, good or failed. It needs run_ to be no longer running, because
// OpenJournal refuses otherwise and the page would be left without a journal.
void JournalPage::RunEnded(const QString& outcome) {
  SetRunning(false);
  // Leaves the busy form and shows a full bar, also after an early stop or an error; the text
  // tells the outcome.
  progress_->setRange(0, 1);
  progress_->setValue(1);
  status_->setText(outcome);
  retarget_.reset();
  // The path is copied before it is cleared, and OpenJournal sets it again on success. If
  // reopening fails it stays empty, and further runs are refused until a journal is opened.
  const QString path = Utf8(path_);
  path_.clear();
  OpenJournal(path);
  status_->setText(outcome);
  if (onRunEnded) onRunEnded();
}

}  // namespace tolumbra::campaign_window
