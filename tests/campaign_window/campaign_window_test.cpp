// The campaign window on the offscreen platform against the sandbox in this
// process: the receivers' preview, the text's figures, the check with its
// refusals and overrides, the send with Stop and with the window closed
// mid-way, and the errors the library words.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QFileDialog>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "campaign/journal.h"
#include "campaign_window/campaign_window.h"
#include "campaign_window/journal_page.h"
#include "campaign_window/translation.h"
#include "campaign_window/window_dialogs.h"
#include "contract/settings.h"
#include "platform/xlsx_reader.h"
#include "platform/xlsx_writer.h"
#include "sandbox/demo_account.h"
#include "sandbox/service_description.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign_window {
namespace {

// The sandbox's clock returns this same instant however long a test takes, and the demo account is
// added at it.
constexpr int64_t kStart = 1'700'000'000;
// Generous ceiling of every wait for the run's thread, in milliseconds.
constexpr int kWait = 60'000;

// Each test gets its own sandbox, folder and window. The tests act through the widgets, found by
// object name, and compare three things: what the labels and tables show, what the sandbox
// accepted, and what the journal on disk holds. Errors and questions go to lists instead of
// dialogs, which would block an unattended run.
class CampaignWindowTest : public ::testing::Test {
 protected:
  // The server starts first because its port is part of the address typed into the window. The
  // handlers are set before the window is built, so anything it reports from then on lands in the
  // lists. Address, key and a short text are filled in here; a test adds the receivers and
  // whatever it varies.
  void SetUp() override {
    sandbox::AddDemoAccount(state_, kStart);
    server_ = std::make_unique<sandbox::SandboxServer>(state_,
                                                       std::string(sandbox::kDefaultServiceNamespace));
    url_ = "http://127.0.0.1:" + std::to_string(server_->Start("127.0.0.1", 0));
    SetErrorHandler([this](const QString& text) { errors_.append(text); });
    // confirm_ is read when the question is asked, so a test can refuse first and agree later with
    // the same handler in place.
    SetConfirmHandler([this](const QString& question) {
      questions_.append(question);
      return confirm_;
    });
    window_ = std::make_unique<CampaignWindow>();
    window_->show();
    Edit("ServiceUrl").setText(QString::fromStdString(url_));
    Edit("ApiKey").setText(QString::fromUtf16(sandbox::kDemoApiKey.data(),
                                              sandbox::kDemoApiKey.size()));
    Text("MessageEdit").setPlainText("hello");
  }
  // The window goes first, while the handlers are still set: a run that is ending may yet report
  // something. They capture this fixture, so they must be replaced before it is destroyed.
  void TearDown() override {
    window_.reset();  // waits for a run still going
    SetErrorHandler({});
    SetConfirmHandler({});
  }

  // A missing widget throws with its name, which fails the one test with a readable message;
  // dereferencing a null pointer would bring down the whole test program.
  template <typename T>
  T& Find(const char* name) {
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::runtime_error(std::string("no widget ") + name);
    return *found;
  }
  QLineEdit& Edit(const char* name) { return Find<QLineEdit>(name); }
  QPlainTextEdit& Text(const char* name) { return Find<QPlainTextEdit>(name); }
  QString Label(const char* name) { return Find<QLabel>(name).text(); }
  QPushButton& Button(const char* name) { return Find<QPushButton>(name); }

  std::string Receivers(int count, const std::string& extra = {}) {
    std::ostringstream file;
    file << "receiver\n";
    for (int i = 1; i <= count; ++i) file << "0912" << 1000000 + i << '\n';
    file << extra;
    return dir_.Write("receivers.csv", file.str());
  }
  void UseReceivers(const std::string& path) { window_->SetReceiversFile(QString::fromStdString(path)); }

  // Runs the check and waits for its end.
  void Check() {
    // The click must have made the window busy by the time it returns, or the wait would end at
    // once. If the click is refused before a run starts, the wait also ends at once and the test
    // looks at errors_. A failed ASSERT leaves just this helper; the test goes on with its next
    // line.
    Button("CheckButton").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  }
  // Needs a check that has enabled Start; if it has not, the check's summary is printed with the
  // failure, as it tells why. Waits for the whole send, so tests that stop or close midway click
  // StartButton themselves.
  void Send() {
    ASSERT_TRUE(Button("StartButton").isEnabled()) << Label("CheckSummary").toStdString();
    Button("StartButton").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  }

  // What the sandbox accepted, by receiver: how many times.
  std::map<std::string, int> Received() const {
    // A line of the list is an id, a receiver and further fields. The getline drops those fields,
    // so that the next read starts at the next line's id. Counting by receiver makes a message
    // sent twice show as 2, which a plain set would hide.
    std::map<std::string, int> received;
    std::istringstream list(state_.ReceivedList());
    std::string id, receiver, rest;
    while (list >> id >> receiver && std::getline(list, rest)) ++received[receiver];
    return received;
  }

  testing::TempDir dir_;
  // Declared before the server that works on it, so it is destroyed after the server. Received()
  // reads it directly, without going through the service.
  sandbox::SandboxState state_{[] { return kStart; }};
  std::unique_ptr<sandbox::SandboxServer> server_;
  std::string url_;
  std::unique_ptr<CampaignWindow> window_;
  QStringList errors_, questions_;
  bool confirm_ = true;
};

TEST_F(CampaignWindowTest, PreviewShowsTheFirstRowsWithTheSeparatorAndColumnsFound) {
  // The heading has a semicolon and no comma, and the receivers are in the second column, so
  // neither the separator nor the column can be right by mere default.
  UseReceivers(dir_.Write("r.csv", "name;receiver\nAli;09121000001\nSara;09121000002\n"));
  auto& table = Find<QTableWidget>("PreviewTable");
  EXPECT_TRUE(Label("SeparatorFound").contains("semicolon")) << Label("SeparatorFound").toStdString();
  ASSERT_EQ(table.columnCount(), 2);
  EXPECT_EQ(table.horizontalHeaderItem(1)->text(), "receiver");
  ASSERT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.item(1, 0)->text(), "Sara");
  EXPECT_EQ(table.verticalHeaderItem(0)->text(), "2");  // the file's line

  // The operator's separator reads the file otherwise.
  Find<QComboBox>("Separator").setCurrentIndex(1);  // comma
  // Without a comma in it, the heading is the single column "name;receiver", which is not named
  // receiver.
  EXPECT_EQ(table.columnCount(), 1);
  EXPECT_TRUE(Label("SeparatorFound").contains("no column is named receiver"));

  // A long file shows its first rows only.
  Find<QComboBox>("Separator").setCurrentIndex(0);
  UseReceivers(Receivers(5000));
  // The file has 5000 rows, so the table's count comes from the limit and not from the end of the
  // file.
  EXPECT_EQ(table.rowCount(), CampaignWindow::kPreviewRows);
  // The journal goes beside the receivers by default.
  EXPECT_EQ(Edit("JournalPath").text(),
            QString::fromStdString((dir_.Path() / "receivers.journal").string()));
}

// The cases sit on both sides of the limits of a part. One GSM 7-bit part holds 160 characters,
// but parts of a longer text hold 153, so 161 need two. In UCS-2 the limits are 70 and 67, so 71
// need two. The direction follows the letters: Latin to the right, Persian to the left.
TEST_F(CampaignWindowTest, MessageFiguresFollowTheTextAsItIsTyped) {
  struct Case {
    QString text, figures;
    Qt::LayoutDirection direction;
  } cases[] = {
      {"hello", "5 characters, GSM 7-bit, 1 part", Qt::LeftToRight},
      {QString(161, u'a'), "161 characters, GSM 7-bit, 2 parts", Qt::LeftToRight},
      {QString::fromUtf16(u"\u0633\u0644\u0627\u0645"), "4 characters, UCS-2, 1 part",
       Qt::RightToLeft},
      {QString(71, QChar(0x0633)), "71 characters, UCS-2, 2 parts", Qt::RightToLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Text("MessageEdit").setPlainText(c.text);
    EXPECT_EQ(Label("MessageFigures"), c.figures);
    EXPECT_EQ(Text("MessageEdit").layoutDirection(), c.direction);
  }
  // A template shows the selected row's text.
  UseReceivers(dir_.Write("r.csv", "receiver,name\n09121000001,Ali\n09121000002,Sara\n"));
  Text("MessageEdit").setPlainText("Hi {name}");
  EXPECT_EQ(Label("FilledText"), "Line 2: Hi Ali");
  Find<QTableWidget>("PreviewTable").selectRow(1);
  EXPECT_EQ(Label("FilledText"), "Line 3: Hi Sara");
  // The brace is left open, so there is no text to fill in; the label has to say something all the
  // same instead of going blank.
  Text("MessageEdit").setPlainText("Hi {name");
  EXPECT_FALSE(Label("FilledText").isEmpty());  // what is wrong with the braces
}

TEST_F(CampaignWindowTest, PastedNumbersSavedTextsAndTheScheduleServeTheCampaign) {
  // A column pasted from a spreadsheet, with a second cell and blank lines.
  Text("PasteBox").setPlainText("09121000001\tAli\n\n09121000002\tSara\n  \n+989121000003\tReza\n");
  // The first pasted row starts with a number, so it is data and not a title, and the columns are
  // named A and B. The empty line and the one of spaces are dropped, which leaves three rows of
  // the five lines.
  Button("UsePasted").click();
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  // Kept beside the journal, as the tool keeps them; the cells of a row
  // are columns named as a spreadsheet names them, the first one the
  // receivers' until another is picked.
  EXPECT_EQ(Edit("ReceiversPath").text(), Edit("JournalPath").text() + ".receivers.tsv");
  auto& table = Find<QTableWidget>("PreviewTable");
  ASSERT_EQ(table.columnCount(), 2);
  EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "A");
  EXPECT_TRUE(table.horizontalHeaderItem(0)->font().bold());
  EXPECT_FALSE(table.horizontalHeaderItem(1)->font().bold());
  EXPECT_EQ(Find<QComboBox>("ReceiverColumn").currentText(), "A");
  ASSERT_EQ(table.rowCount(), 3);
  EXPECT_EQ(table.item(2, 0)->text(), "+989121000003");
  EXPECT_EQ(table.item(0, 1)->text(), "Ali");
  Check();
  // The number written with +98 counts as a good receiver like the two written with 09.
  EXPECT_TRUE(Label("CheckSummary").contains("3 rows read: 3 to send"))
      << Label("CheckSummary").toStdString();
  Send();
  EXPECT_EQ(Received().size(), 3u);
  // Kept to show that the next paste, coming after a finished send, does not reuse this journal's
  // path.
  const QString firstJournal = Edit("JournalPath").text();

  // One column with its title: the title names the receivers' column.
  Text("PasteBox").setPlainText("Mobile\n09121000004\n09121000005\n");
  Button("UsePasted").click();
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  ASSERT_EQ(table.columnCount(), 1);
  EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "Mobile");
  EXPECT_EQ(Find<QComboBox>("ReceiverColumn").currentText(), "Mobile");
  EXPECT_EQ(table.verticalHeaderItem(0)->text(), "2");
  // The campaign sent has its journal and receivers kept; this one has new ones.
  EXPECT_NE(Edit("JournalPath").text(), firstJournal);
  EXPECT_EQ(Edit("ReceiversPath").text(), Edit("JournalPath").text() + ".receivers.tsv");
  {
    // The first campaign's file still opens with the headings of its two columns. Had the second
    // paste been written over it, the line would read "Mobile".
    std::ifstream kept((firstJournal + ".receivers.tsv").toStdString(), std::ios::binary);
    const std::string keptText(std::istreambuf_iterator<char>(kept), {});
    EXPECT_EQ(keptText.substr(0, keptText.find('\n')), "A\tB");
  }
  Check();
  EXPECT_TRUE(Label("CheckSummary").contains("2 rows read: 2 to send"))
      << Label("CheckSummary").toStdString();
  // Spaces and a line break alone count as nothing pasted: the click is answered with an error and
  // no new file is taken up.
  Text("PasteBox").setPlainText("  \n");
  Button("UsePasted").click();
  EXPECT_EQ(errors_, QStringList{"Paste the receivers' numbers first."});
  errors_.clear();

  // A saved text is offered again, in a window opened later too.
  Text("MessageEdit").setPlainText("Spring sale {name}");
  Button("SaveText").click();
  Text("MessageEdit").setPlainText("hello");
  // Built after the text was saved, so it can have the text only from where SaveText stored it,
  // not from the first window's widgets.
  CampaignWindow later;
  auto& saved = *later.findChild<QComboBox*>(QStringLiteral("SavedTexts"));
  const int at = saved.findText("Spring sale {name}");
  // findText gives -1 when the text is absent. The test asks for more than 0 because the list's
  // first entry is not expected to be the saved text.
  ASSERT_GT(at, 0);
  // Changing a combo box's index from code does not emit activated, which Qt keeps for a user's
  // pick, so the signal is emitted here by hand.
  saved.activated(at);
  EXPECT_EQ(later.findChild<QPlainTextEdit*>(QStringLiteral("MessageEdit"))->toPlainText(),
            "Spring sale {name}");

  // The delivery time in local time, its UTC instant beside it; one in the
  // past is refused in the library's words.
  Find<QCheckBox>("Scheduled").setChecked(true);
  auto& at2 = Find<QDateTimeEdit>("ScheduleAt");
  // Two days ahead by the real clock, since the window compares with that and not with the
  // sandbox's fixed time. The label shows minutes, so the seconds in this value do not matter.
  const QDateTime when = QDateTime::currentDateTime().addDays(2);
  at2.setDateTime(when);
  EXPECT_EQ(Label("ScheduleUtc"), when.toUTC().toString("yyyy-MM-dd HH:mm") + " UTC");
  at2.setDateTime(QDateTime::currentDateTime().addDays(-1));
  // Clicked directly rather than through Check(): the refusal comes within the click, before a run
  // starts, so there is nothing to wait for and Busy() is already false.
  Button("CheckButton").click();
  EXPECT_EQ(errors_, QStringList{"The delivery time is in the past"});
  EXPECT_FALSE(window_->Busy());
}

TEST_F(CampaignWindowTest, AWorkbookSendsFromThePickedSheetAndColumnWithItsTextsShown) {
  const std::string book = (dir_.Path() / "clients.xlsx").string();
  {
    xlsx::Writer writer(book, "Clients");
    writer.WriteHeader({"name", "mobile"});
    // A number cell cannot hold the leading zero, so the preview shows the ten digits 9121000001.
    // The row is still expected to count as a good receiver.
    writer.WriteRow({std::string("Ali"), 9121000001.0});  // typed as a number
    writer.WriteRow({std::string("Sara"), std::string("09121000002")});
    writer.WriteRow({std::string("Reza"), std::string("12")});
    writer.Close();
  }
  UseReceivers(book);
  auto& sheet = Find<QComboBox>("Sheet");
  EXPECT_TRUE(sheet.isEnabled());
  ASSERT_EQ(sheet.count(), 1);
  EXPECT_EQ(sheet.currentText(), "Clients");
  // A workbook has sheets and cells, so the separator means nothing for it and the sheet list
  // takes its place.
  EXPECT_FALSE(Find<QComboBox>("Separator").isEnabled());
  EXPECT_TRUE(Label("SeparatorFound").contains("no column is named receiver"))
      << Label("SeparatorFound").toStdString();
  auto& table = Find<QTableWidget>("PreviewTable");
  ASSERT_EQ(table.rowCount(), 3);
  EXPECT_EQ(table.verticalHeaderItem(2)->text(), "4");  // the sheet's row
  EXPECT_EQ(table.item(0, 1)->text(), "9121000001");

  // Until the numbers' column is picked the check fails in the library's words.
  Check();
  // The file can be previewed without a receivers' column but not checked. The error is cleared
  // afterwards so that later tests of errors_ see just what comes after the column is picked.
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_.front().contains("receiver")) << errors_.front().toStdString();
  errors_.clear();

  auto& column = Find<QComboBox>("ReceiverColumn");
  const int mobile = column.findText("mobile");
  ASSERT_GE(mobile, 0);
  column.setCurrentIndex(mobile);
  // Bold marks the column the receivers are read from, so it has to move along with the pick.
  EXPECT_TRUE(table.horizontalHeaderItem(1)->font().bold());
  EXPECT_FALSE(table.horizontalHeaderItem(0)->font().bold());
  EXPECT_FALSE(Label("SeparatorFound").contains("no column is named receiver"));

  Text("MessageEdit").setPlainText("Hello {name}");
  Find<QCheckBox>("SkipBadRows").setChecked(true);
  Check();
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  // The bad row is 12, on the sheet's row 4. It stays in the rows read and is left out of those to
  // send.
  EXPECT_TRUE(Label("CheckSummary").contains("3 rows read: 2 to send, 1 bad"))
      << Label("CheckSummary").toStdString();
  auto& bad = Find<QTableWidget>("BadRowsTable");
  ASSERT_EQ(bad.rowCount(), 1);
  EXPECT_EQ(bad.item(0, 0)->text(), "4");
  EXPECT_EQ(bad.item(0, 1)->text(), "12");
  // The first texts as they go, with their parts.
  auto& texts = Find<QTableWidget>("CheckPreview");
  // Two texts and not three: the skipped row has none.
  ASSERT_EQ(texts.rowCount(), 2);
  EXPECT_EQ(texts.item(0, 0)->text(), "2");
  EXPECT_EQ(texts.item(0, 3)->text(), "Hello Ali");
  EXPECT_EQ(texts.item(1, 3)->text(), "Hello Sara");
  // "Hello Ali" is 9 characters and one GSM 7-bit part holds 160, so 151 are left.
  EXPECT_EQ(texts.item(0, 2)->text(), "1 part, GSM 7-bit, 151 left");
  Send();
  EXPECT_TRUE(Label("SendOutcome").startsWith("Sent 2 of 3 rows")) << Label("SendOutcome").toStdString();
  EXPECT_EQ(Received().size(), 2u);
}

TEST_F(CampaignWindowTest, CheckThenStartSendsToEveryReceiverOnce) {
  // No price is typed in this test, so the credit cannot be judged; that must be said and must not
  // hold the start.
  UseReceivers(Receivers(120));
  EXPECT_FALSE(Button("StartButton").isEnabled());  // not checked yet
  Check();
  EXPECT_TRUE(Label("CheckSummary").contains("120 rows read: 120 to send, 0 bad"))
      << Label("CheckSummary").toStdString();
  EXPECT_TRUE(Label("CreditVerdict").contains("No price per part"));
  Send();
  EXPECT_TRUE(Label("SendOutcome").startsWith("Sent 120 of 120 rows"))
      << Label("SendOutcome").toStdString();
  const auto received = Received();
  EXPECT_EQ(received.size(), 120u);
  // The size alone would not tell a receiver who was sent to twice, so the count of each is
  // compared too.
  for (const auto& [receiver, times] : received) EXPECT_EQ(times, 1) << receiver;
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(CampaignWindowTest, BadRowsHoldTheStartUntilTheyAreSkipped) {
  UseReceivers(Receivers(3, "12\n+989121000001\n"));
  Check();
  // Duplicates are part of the bad rows, not counted beside them: two bad, one of which is a
  // duplicate.
  EXPECT_TRUE(Label("CheckSummary").contains("2 bad (1 duplicates)"))
      << Label("CheckSummary").toStdString();
  // Grouped by kind, the receivers as written beside them.
  auto& bad = Find<QTableWidget>("BadRowsTable");
  ASSERT_EQ(bad.rowCount(), 2);
  EXPECT_EQ(bad.item(0, 0)->text(), "5");
  EXPECT_EQ(bad.item(0, 1)->text(), "12");
  EXPECT_EQ(bad.item(0, 2)->text(), "not a possible number (1)");
  EXPECT_TRUE(bad.item(0, 3)->text().contains("12")) << bad.item(0, 3)->text().toStdString();
  EXPECT_EQ(bad.item(1, 0)->text(), "6");
  EXPECT_EQ(bad.item(1, 1)->text(), "+989121000001");
  EXPECT_EQ(bad.item(1, 2)->text(), "duplicate (1)");
  EXPECT_FALSE(Button("StartButton").isEnabled());
  const std::string exported = (dir_.Path() / "bad.csv").string();
  ASSERT_TRUE(window_->ExportBadRowsTo(QString::fromStdString(exported)));
  // Opened in binary so that the \r\n line ends reach the comparison unchanged on every platform.
  std::ifstream badFile(exported, std::ios::binary);
  const std::string badText(std::istreambuf_iterator<char>(badFile), {});
  // The tool's bad rows file: a number that could start a formula is text.
  EXPECT_EQ(badText,
            "line,receiver,kind,reason\r\n"
            "5,12,not_possible,the receiver 12 is not a possible number: too short\r\n"
            "6,'+989121000001,duplicate,the receiver +989121000001 is 09121000001 on line 2\r\n");

  Find<QCheckBox>("SkipBadRows").setChecked(true);  // checks again
  // Ticking the box has started the check, so the test just waits; calling Check() would click the
  // button on top of it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  Send();
  // The total still counts the two skipped rows: 3 good and 2 bad make 5.
  EXPECT_TRUE(Label("SendOutcome").startsWith("Sent 3 of 5 rows")) << Label("SendOutcome").toStdString();
  EXPECT_EQ(Received().size(), 3u);
}

TEST_F(CampaignWindowTest, ALargeCheckShowsHowFarTheFileIsRead) {
  // A row is 11 digits and a line break, so the file is about 3.6 MB, enough for the bar to be
  // updated several times while it is read.
  UseReceivers(Receivers(300'000));
  auto& bar = Find<QProgressBar>("CheckProgress");
  // Every value the bar takes while it counts the file's bytes.
  std::vector<int> seen;
  // The bar's range is 0 to 1000 while the file's bytes are counted. Values it takes under another
  // range are left out, as they would break the order tested below.
  QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
    if (bar.maximum() == 1000) seen.push_back(value);
  });
  Check();
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_TRUE(Label("CheckSummary").contains("300000 rows read: 300000 to send"))
      << Label("CheckSummary").toStdString();
  ASSERT_FALSE(seen.empty());
  // Repeated values are allowed, steps backwards are not.
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_EQ(seen.back(), 1000);  // the whole file, told at its end
  EXPECT_TRUE(std::ranges::any_of(seen, [](int v) { return v > 0 && v < 1000; }))
      << "no progress while the rows were read";
}

TEST_F(CampaignWindowTest, AStoppedCheckSaysSoAndHoldsTheStart) {
  UseReceivers(Receivers(200'000));
  // Check() would wait for the end, so the button is clicked directly. No events are processed
  // between this click and the one on Stop, so the stop is asked for as early as a user's hand
  // ever could.
  Button("CheckButton").click();
  EXPECT_TRUE(Button("CheckStop").isEnabled());
  Button("CheckStop").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  // Asked for long before 200,000 rows are read.
  EXPECT_EQ(Label("CheckSummary"), "The check was stopped; nothing was sent or written.");
  // A stopped check has no result to send from, so Start stays disabled just as before a first
  // check, and Stop is disabled again with nothing left to stop.
  EXPECT_FALSE(Button("StartButton").isEnabled());
  EXPECT_FALSE(Button("CheckStop").isEnabled());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(CampaignWindowTest, AShortCreditIsShownAndHoldsTheStartUnlessAllowed) {
  UseReceivers(Receivers(4));
  // Four messages of one part each at 1,000,000,000 Rials cost 4,000,000,000, more than the demo
  // account holds.
  Edit("PricePerPart").setText("1000000000");
  Check();
  EXPECT_TRUE(Label("CreditVerdict").contains("Short by")) << Label("CreditVerdict").toStdString();
  EXPECT_FALSE(Button("StartButton").isEnabled());
  Find<QCheckBox>("AllowShortCredit").setChecked(true);
  // As with the bad rows, ticking the box checks again, and Start is enabled by that check's end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  EXPECT_TRUE(Button("StartButton").isEnabled());

  // At 1 Rial a part the same four messages cost 4, which the credit covers, so Start is enabled
  // with the override taken back.
  Edit("PricePerPart").setText("1");
  Find<QCheckBox>("AllowShortCredit").setChecked(false);
  Check();
  EXPECT_TRUE(Label("CreditVerdict").contains("Cost: 4 Rials. Covered."))
      << Label("CreditVerdict").toStdString();
  EXPECT_TRUE(Button("StartButton").isEnabled());
}

TEST_F(CampaignWindowTest, ErrorsShowTheLibrarysWordsAndChangeNothing) {
  const std::string missing = (dir_.Path() / "missing.csv").string();
  UseReceivers(missing);
  Check();
  ASSERT_EQ(errors_.size(), 1);
  // The path in the message tells the operator which file was meant.
  EXPECT_TRUE(errors_[0].contains(QString::fromStdString(missing))) << errors_[0].toStdString();

  // A journal that exists already is not overwritten.
  errors_.clear();
  UseReceivers(Receivers(2));
  // This check passes with the default journal path. The path is changed to the taken file
  // afterwards, so the refusal has to come from the start of the send and not from the check.
  Check();
  const std::string journal = dir_.Write("taken.journal", "not mine");
  Edit("JournalPath").setText(QString::fromStdString(journal));
  Send();
  ASSERT_EQ(errors_.size(), 1) << errors_.join('\n').toStdString();
  // The journal is refused before the first message goes out; a message sent without a record of
  // it could be sent again later.
  EXPECT_TRUE(Received().empty());
  std::ifstream kept(journal);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not mine");

  // No key, no check.
  errors_.clear();
  Edit("ApiKey").clear();
  // An empty key is refused within the click, so no run starts and Busy() is false straight away.
  Button("CheckButton").click();
  EXPECT_EQ(errors_, QStringList{"Type the account's API key."});
  EXPECT_FALSE(window_->Busy());
}

TEST_F(CampaignWindowTest, StopMidwayRecordsWhatWentAndSendsNothingTwice) {
  UseReceivers(Receivers(400));
  // A low rate and small batches spread the 400 rows over several batches, so that the stop can
  // come after some of them and before the last.
  Find<QDoubleSpinBox>("Rate").setValue(40);
  Find<QSpinBox>("Batch").setValue(10);
  Check();
  Button("StartButton").click();
  // Waits for the first count of sent rows, so the stop falls into a send that is under way and
  // not into its start.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("SendCounts").startsWith("Sent "); }, kWait));
  Button("StopButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  EXPECT_TRUE(Label("SendOutcome").contains("Stopped")) << Label("SendOutcome").toStdString();
  const auto received = Received();
  EXPECT_LT(received.size(), 400u);
  for (const auto& [receiver, times] : received) EXPECT_EQ(times, 1) << receiver;
  // Opened after the run has ended, when the states it wrote are settled.
  auto journal = campaign::Journal::OpenForReading(Edit("JournalPath").text().toStdString());
  const campaign::StateCounts counts = journal.CountStates();
  // The journal and the sandbox must agree on how many went out. A row sent but not recorded would
  // go out again on a resume, and one recorded but not sent would be lost.
  EXPECT_EQ(counts[campaign::RowState::kSent], static_cast<int64_t>(received.size()));
  // The rows that did not go are in the journal too, in other states, so a resume can find them.
  EXPECT_EQ(counts.Total(), 400);
}

TEST_F(CampaignWindowTest, ClosingWhileSendingAsksFirstThenStopsCleanly) {
  UseReceivers(Receivers(400));
  Find<QDoubleSpinBox>("Rate").setValue(40);
  Find<QSpinBox>("Batch").setValue(10);
  Check();
  Button("StartButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("SendCounts").startsWith("Sent "); }, kWait));
  confirm_ = false;
  // The answer is no: the window stays visible and the run goes on, as if close had not been asked
  // for.
  window_->close();
  EXPECT_EQ(questions_.size(), 1);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->Busy());
  confirm_ = true;
  window_->close();
  // A confirmed close does not hide the window at once; it goes when the run has stopped, so the
  // test waits for that and then finds Busy() false.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, kWait));
  EXPECT_FALSE(window_->Busy());
  const auto received = Received();
  EXPECT_LT(received.size(), 400u);
  auto journal = campaign::Journal::OpenForReading(Edit("JournalPath").text().toStdString());
  // Closing must leave the same agreement between journal and sandbox as the Stop button does.
  EXPECT_EQ(journal.CountStates()[campaign::RowState::kSent], static_cast<int64_t>(received.size()));
}

TEST_F(CampaignWindowTest, StoppedCampaignResumesTracksAndReportsFromTheJournalPage) {
  UseReceivers(Receivers(300));
  // Slowed down as in the stop test, so that a part of the 300 rows is left for the resume.
  Find<QDoubleSpinBox>("Rate").setValue(60);
  Find<QSpinBox>("Batch").setValue(10);
  Check();
  Button("StartButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("SendCounts").startsWith("Sent "); }, kWait));
  Button("StopButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  // Fewer than 300 must have gone, or the resume below would have nothing to do and would prove
  // nothing.
  const size_t firstRun = Received().size();
  ASSERT_LT(firstRun, 300u);

  // The journal page has the stopped campaign open; a resume asks for the key again.
  EXPECT_EQ(Label("JournalFile"), Edit("JournalPath").text());
  auto& report = Find<QTableView>("ReportTable");
  // The report lists every row of the journal, those not yet sent included.
  EXPECT_EQ(report.model()->rowCount(), 300);
  // The slow rate served the stop alone; the rest of the rows need no such delay.
  Find<QDoubleSpinBox>("Rate").setValue(0);
  Button("ResumeButton").click();
  EXPECT_EQ(errors_, QStringList{"Type the account's API key."});
  errors_.clear();
  // The journal page has a key field of its own and does not fall back on the one of the first
  // page, so the key is copied over by hand.
  Edit("JournalApiKey").setText(Edit("ApiKey").text());
  Button("ResumeButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_TRUE(Label("JournalStatus").startsWith("Sent 300 of 300 rows"))
      << Label("JournalStatus").toStdString();
  const auto received = Received();
  EXPECT_EQ(received.size(), 300u);
  // Counted over both runs: a row sent before the stop must not be sent again by the resume.
  for (const auto& [receiver, times] : received) EXPECT_EQ(times, 1) << receiver;

  // Track: a round of statuses, then Stop.
  Button("TrackButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("JournalStatus").startsWith("Round 1"); }, kWait));
  // Stopped by hand because the tracking would otherwise go on for its set duration, longer than
  // the wait allows.
  Button("JournalStop").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  // The rounds' timing as the tool's --every and --for: in their bounds, and
  // a duration of nothing ends after one round on its own.
  auto& every = Find<QDoubleSpinBox>("TrackEvery");
  auto& duration = Find<QDoubleSpinBox>("TrackFor");
  EXPECT_EQ(every.value(), 10);
  EXPECT_EQ(duration.value(), 600);
  // 0 is below the field's minimum, so the spin box holds 1 instead.
  every.setValue(0);
  EXPECT_EQ(every.value(), 1);
  duration.setValue(0);
  Button("TrackButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  EXPECT_TRUE(Label("JournalStatus").startsWith("1 rounds")) << Label("JournalStatus").toStdString();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  // The report: filter and search, a page at a time.
  EXPECT_EQ(report.model()->rowCount(), 300);
  Edit("SearchBox").setText("09121000123");
  ASSERT_EQ(report.model()->rowCount(), 1);
  EXPECT_EQ(report.model()->index(0, 0).data().toInt(), 124);
  EXPECT_EQ(report.model()->index(0, 2).data().toString(), "sent");
  Edit("SearchBox").clear();
  Find<QComboBox>("StateFilter").setCurrentText("pending");
  // All rows are sent by now, so the filter for pending ones leaves an empty report.
  EXPECT_EQ(report.model()->rowCount(), 0);
  Find<QComboBox>("StateFilter").setCurrentIndex(0);
  EXPECT_EQ(report.model()->index(299, 0).data().toInt(), 301);

  // The export writes what the filter shows.
  Find<QComboBox>("StateFilter").setCurrentText("sent");
  // The search matches a part of the number. These ten digits leave one open, so they fit
  // 09121000010 to 09121000019, ten receivers.
  Edit("SearchBox").setText("0912100001");  // the receivers of lines 11 to 20
  const std::string csvPath = (dir_.Path() / "report.csv").string();
  const std::string jsonPath = (dir_.Path() / "report.json").string();
  ASSERT_TRUE(window_->Journals().ExportTo(QString::fromStdString(csvPath), false));
  ASSERT_TRUE(window_->Journals().ExportTo(QString::fromStdString(jsonPath), true));
  std::ifstream csvFile(csvPath, std::ios::binary);
  const std::string csv(std::istreambuf_iterator<char>(csvFile), {});
  // Eleven line ends: the heading and ten rows.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11) << csv;
  EXPECT_NE(csv.find("\r\n11,09121000010,"), std::string::npos) << csv;
  std::ifstream jsonFile(jsonPath, std::ios::binary);
  const std::string json(std::istreambuf_iterator<char>(jsonFile), {});
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find("\"receiver\":\"09121000019\""), std::string::npos) << json;
  // The workbook holds the same rows, numbers as numbers.
  const std::string xlsxPath = (dir_.Path() / "report.xlsx").string();
  // Exported under the same filter and search as the two files before it, so the same ten
  // receivers are expected.
  ASSERT_TRUE(window_->Journals().ExportXlsxTo(QString::fromStdString(xlsxPath)));
  {
    xlsx::Reader book(xlsxPath);
    EXPECT_EQ(book.SheetName(), "Rows");
    xlsx::Record record;
    // The first record is the heading; the loop below then reads just the data rows.
    ASSERT_TRUE(book.Next(record));
    EXPECT_EQ(record.fields.at(0), "line");
    EXPECT_EQ(record.fields.at(1), "receiver");
    EXPECT_EQ(record.fields.at(3), "state");
    std::vector<std::string> receivers;
    while (book.Next(record)) {
      ASSERT_GE(record.fields.size(), 4u);
      EXPECT_EQ(record.fields[3], "sent");
      receivers.push_back(record.fields[1]);
      if (receivers.size() == 1) EXPECT_EQ(record.fields[0], "11");
    }
    ASSERT_EQ(receivers.size(), 10u);
    EXPECT_EQ(receivers.back(), "09121000019");
  }
  // The folder "no" does not exist, so the file cannot be created. The export returns false and
  // reports one error, which is cleared before the next case.
  EXPECT_FALSE(window_->Journals().ExportXlsxTo(
      QString::fromStdString((dir_.Path() / "no" / "x.xlsx").string())));
  ASSERT_EQ(errors_.size(), 1);
  errors_.clear();
  Edit("SearchBox").clear();
  Find<QComboBox>("StateFilter").setCurrentIndex(0);
  EXPECT_FALSE(window_->Journals().ExportTo(QString::fromStdString((dir_.Path() / "no" / "x.csv").string()), false));
  ASSERT_EQ(errors_.size(), 1);
  errors_.clear();

  // Settling rows that are not uncertain is refused and changes nothing.
  report.selectRow(3);
  // The selected row is sent, not uncertain. The refusal is one error, and the row's state in the
  // report stays as it was.
  Button("MarkSent").click();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(report.model()->index(3, 2).data().toString(), "sent");
}

TEST_F(CampaignWindowTest, AJournalBoundToAnotherServiceSaysSoAndMovesOnlyWhenConfirmed) {
  UseReceivers(Receivers(5));
  Check();
  Send();
  // A second sandbox: the window now names it.
  sandbox::SandboxState otherState{[] { return kStart; }};
  // The same demo account on both services, so the key is valid for either and the address is the
  // one thing that differs.
  sandbox::AddDemoAccount(otherState, kStart);
  sandbox::SandboxServer other(otherState, std::string(sandbox::kDefaultServiceNamespace));
  const std::string otherUrl = "http://127.0.0.1:" + std::to_string(other.Start("127.0.0.1", 0));
  // The window's address is changed before the journal is opened, since the page compares the
  // journal's recorded service with it.
  Edit("ServiceUrl").setText(QString::fromStdString(otherUrl));
  auto& journals = window_->Journals();
  ASSERT_TRUE(journals.OpenJournal(Edit("JournalPath").text()));
  EXPECT_TRUE(Label("JournalTarget").contains("not this window's service address"))
      << Label("JournalTarget").toStdString();
  EXPECT_FALSE(Button("RetargetButton").isHidden());
  Edit("JournalApiKey").setText(Edit("ApiKey").text());

  // A run names the other service: refused as the tool refuses it.
  Button("TrackButton").click();
  // The refusal comes through errors_, and names the other address so the operator can see which
  // two services differ.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_TRUE(errors_[0].contains(QString::fromStdString(otherUrl))) << errors_[0].toStdString();

  confirm_ = false;
  Button("RetargetButton").click();
  // With the answer no, the question has been asked but the move is not noted.
  EXPECT_EQ(questions_.size(), 1);
  EXPECT_FALSE(Label("JournalTarget").contains("Moves to"));
  confirm_ = true;
  Button("RetargetButton").click();
  EXPECT_TRUE(Label("JournalTarget").contains("Moves to"));
  // Confirming only notes the move; the next run writes it into the journal. All five rows are
  // sent, so cancelling changes none of them and the recorded target is the one thing to differ
  // afterwards.
  Button("CancelButton").click();  // nothing pending: the move is what changes
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Busy(); }, kWait));
  // Still the single error of the refused tracking: this run was accepted.
  EXPECT_EQ(errors_.size(), 1) << errors_.join('\n').toStdString();
  auto journal = campaign::Journal::OpenForReading(Edit("JournalPath").text().toStdString());
  ASSERT_TRUE(journal.RecordedTarget());
  EXPECT_EQ(journal.RecordedTarget()->serviceUrl, otherUrl);
  // Journal and window name the same service again, so there is nothing left to move.
  EXPECT_TRUE(Button("RetargetButton").isHidden());
}

TEST_F(CampaignWindowTest, AFileThatIsNoJournalIsRefusedWithTheLibrarysWords) {
  const std::string notAJournal = dir_.Write("other.journal", "just text\n");
  // The failed open leaves the page without a journal, not with a half-opened one, and the label
  // says so.
  EXPECT_FALSE(window_->Journals().OpenJournal(QString::fromStdString(notAJournal)));
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_FALSE(errors_[0].isEmpty());
  EXPECT_EQ(Label("JournalFile"), "No journal open.");
}

}  // namespace
}  // namespace tolumbra::campaign_window

namespace tolumbra::campaign_window {
namespace {

// Persian picked: the window speaks it and lays itself out right to left;
// English again: as written.
TEST(CampaignWindowLanguageTest, PersianIsSpokenRightToLeftAndEnglishComesBack) {
  // The language is set before the window is built, and UseLanguage returns the one now in use.
  // This test works without the fixture, as it neither checks nor sends.
  ASSERT_EQ(UseLanguage(QStringLiteral("fa")), "fa");
  {
    CampaignWindow window;
    EXPECT_EQ(window.windowTitle(), QString::fromUtf16(u"\u06a9\u0627\u0631\u0632\u0627\u0631\u0647\u0627\u06cc \u062a\u0648\u0644\u0648\u0645\u0628\u0631\u0627"));
    EXPECT_TRUE(window.isRightToLeft());
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(1), QString::fromUtf16(u"\u0628\u0631\u0631\u0633\u06cc"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("ReportTable"));
    ASSERT_NE(table, nullptr);
    // The report's headings come from its model and not from a label, so they are tested for the
    // translation separately.
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(),
              QString::fromUtf16(u"\u06af\u06cc\u0631\u0646\u062f\u0647"));
    // A Persian template reads right to left, its field first or not.
    testing::TempDir dir;
    window.SetReceiversFile(
        QString::fromStdString(dir.Write("r.csv", "receiver,name\n09121000001,Ali\n")));
    auto* message = window.findChild<QPlainTextEdit*>(QStringLiteral("MessageEdit"));
    // The text begins with the Latin letters of the field's name, which would make it left to
    // right if the first letter decided. The Persian word after it has to count instead.
    message->setPlainText(QString::fromUtf16(u"{name} \u0639\u0632\u06cc\u0632"));
    EXPECT_EQ(message->layoutDirection(), Qt::RightToLeft);
    // Set on the document as well as on the widget: the widget's direction lays out the editor,
    // the document's that of the paragraphs.
    EXPECT_EQ(message->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    // The field is filled with the Latin name as it is in the file, and the word before the line
    // number is translated.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("FilledText"))->text(),
              QString::fromUtf16(u"\u0633\u0637\u0631 2: Ali \u0639\u0632\u06cc\u0632"));
  }
  // A code that is not known falls back to English and says so in its result. This also leaves
  // English in use for whatever runs later in the process.
  EXPECT_EQ(UseLanguage(QStringLiteral("xx")), "en");  // unknown: English
  CampaignWindow window;
  EXPECT_EQ(window.windowTitle(), "Tolumbra Campaigns");
  EXPECT_FALSE(window.isRightToLeft());
}

}  // namespace
}  // namespace tolumbra::campaign_window
