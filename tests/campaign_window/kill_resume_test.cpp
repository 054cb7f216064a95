// The window killed mid-send and its campaign resumed in another window:
// the first window runs in a child process (this test program again, told
// by its environment), sending against a sandbox started here, and is
// killed with SIGKILL. The window here resumes the journal, the rows left
// in flight come back uncertain, the operator settles them against what
// the service shows, and every receiver gets the text once.

#include <gtest/gtest.h>

#include <signal.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "campaign/journal.h"
#include "campaign_window/campaign_window.h"
#include "campaign_window/journal_page.h"
#include "campaign_window/window_dialogs.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/sandbox_state.h"
#include "sandbox/service_description.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign_window {
namespace {

constexpr int kRows = 400;
constexpr int kWait = 60'000;

template <typename T>
T& Find(QWidget& w, const char* name) {
  T* found = w.findChild<T*>(QString::fromLatin1(name));
  if (!found) throw std::runtime_error(std::string("no widget ") + name);
  return *found;
}

// In the child: a window that starts the campaign and sends until killed.
TEST(CampaignWindowChild, SendsUntilKilled) {
  const char* url = std::getenv("TOLUMBRA_TEST_CHILD_URL");
  if (!url) GTEST_SKIP() << "run by KillMidSendThenResumeInTheWindow";
  SetErrorHandler([](const QString& text) {
    std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
  });
  CampaignWindow w;
  w.show();
  Find<QLineEdit>(w, "ServiceUrl").setText(QString::fromUtf8(url));
  Find<QLineEdit>(w, "ApiKey").setText(QString::fromUtf16(sandbox::kDemoApiKey.data(),
                                                          sandbox::kDemoApiKey.size()));
  Find<QPlainTextEdit>(w, "MessageEdit").setPlainText("hello");
  Find<QSpinBox>(w, "Batch").setValue(10);
  Find<QDoubleSpinBox>(w, "Rate").setValue(50);
  w.SetReceiversFile(QString::fromUtf8(std::getenv("TOLUMBRA_TEST_CHILD_RECEIVERS")));
  Find<QLineEdit>(w, "JournalPath").setText(QString::fromUtf8(std::getenv("TOLUMBRA_TEST_CHILD_JOURNAL")));
  Find<QPushButton>(w, "CheckButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Busy(); }, kWait));
  Find<QPushButton>(w, "StartButton").click();
  std::fprintf(stderr, "started\n");
  std::fflush(stderr);
  // Killed long before this ends.
  QTest::qWaitFor([&] { return !w.Busy(); }, kWait);
}

class KillResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::AddDemoAccount(state_, 1'700'000'000);
    server_ = std::make_unique<sandbox::SandboxServer>(state_,
                                                       std::string(sandbox::kDefaultServiceNamespace));
    // Calls stay in flight a while: the kill finds some on their way.
    server_->SetLatency(std::chrono::milliseconds(200));
    url_ = "http://127.0.0.1:" + std::to_string(server_->Start("127.0.0.1", 0));
    SetErrorHandler([this](const QString& text) { errors_.append(text); });
  }
  void TearDown() override { SetErrorHandler({}); }

  std::map<std::string, int> Received() const {
    std::map<std::string, int> received;
    std::istringstream list(state_.ReceivedList());
    std::string id, receiver, rest;
    while (list >> id >> receiver && std::getline(list, rest)) ++received[receiver];
    return received;
  }

  testing::TempDir dir_;
  sandbox::SandboxState state_{[] { return int64_t{1'700'000'000}; }};
  std::unique_ptr<sandbox::SandboxServer> server_;
  std::string url_;
  QStringList errors_;
};

TEST_F(KillResumeTest, KillMidSendThenResumeInTheWindow) {
  std::ostringstream file;
  file << "receiver\n";
  for (int i = 1; i <= kRows; ++i) file << "0912" << 1000000 + i << '\n';
  const std::string receivers = dir_.Write("receivers.csv", file.str());
  const std::string journal = (dir_.Path() / "campaign.journal").string();

  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "TOLUMBRA_TEST_CHILD_URL=" + url_,
                               "TOLUMBRA_TEST_CHILD_RECEIVERS=" + receivers,
                               "TOLUMBRA_TEST_CHILD_JOURNAL=" + journal,
                               "HOME=" + dir_.Path().string(),
                               "XDG_RUNTIME_DIR=" + dir_.Path().string()};
  {
    cli::Child child("/proc/self/exe", {"--gtest_filter=CampaignWindowChild.SendsUntilKilled"},
                     env, dir_.Path() / "child");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received().size() >= 40; }, kWait));
    child.Signal(SIGKILL);
    const cli::ChildResult killed = child.Wait(std::chrono::seconds(30));
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    EXPECT_EQ(killed.err.find("error:"), std::string::npos) << killed.err;
  }
  ASSERT_LT(Received().size(), static_cast<size_t>(kRows));

  CampaignWindow window;
  window.show();
  Find<QLineEdit>(window, "ServiceUrl").setText(QString::fromStdString(url_));
  JournalPage& page = window.Journals();
  ASSERT_TRUE(page.OpenJournal(QString::fromStdString(journal)));
  Find<QLineEdit>(window, "JournalApiKey").setText(
      QString::fromUtf16(sandbox::kDemoApiKey.data(), sandbox::kDemoApiKey.size()));
  Find<QPushButton>(window, "ResumeButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Busy(); }, kWait));
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  // What the killed run left in flight is uncertain now; the sandbox's list
  // is the service's panel: rows it has are marked sent, the others go again.
  Find<QComboBox>(window, "StateFilter").setCurrentText("uncertain");
  auto& table = Find<QTableView>(window, "ReportTable");
  const int uncertain = table.model()->rowCount();
  EXPECT_GT(uncertain, 0);
  const auto received = Received();
  auto selectWhere = [&](bool wasReceived) {
    table.clearSelection();
    int selected = 0;
    for (int r = 0; r < table.model()->rowCount(); ++r) {
      const std::string receiver = table.model()->index(r, 1).data().toString().toStdString();
      if (received.count(receiver) == static_cast<size_t>(wasReceived)) {
        table.selectionModel()->select(table.model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ++selected;
      }
    }
    return selected;
  };
  if (selectWhere(true) > 0) Find<QPushButton>(window, "MarkSent").click();
  Find<QComboBox>(window, "StateFilter").setCurrentText("uncertain");
  if (selectWhere(false) > 0) Find<QPushButton>(window, "SendAgain").click();
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  Find<QComboBox>(window, "StateFilter").setCurrentText("uncertain");
  EXPECT_EQ(table.model()->rowCount(), 0);

  Find<QPushButton>(window, "ResumeButton").click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Busy(); }, kWait));
  ASSERT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  const auto all = Received();
  EXPECT_EQ(all.size(), static_cast<size_t>(kRows));
  for (const auto& [receiver, times] : all) EXPECT_EQ(times, 1) << receiver;
  auto done = campaign::Journal::OpenForReading(journal);
  EXPECT_EQ(done.CountStates()[campaign::RowState::kSent], kRows);
}

}  // namespace
}  // namespace tolumbra::campaign_window
