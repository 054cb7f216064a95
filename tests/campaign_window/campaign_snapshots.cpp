// Renders each page of the campaign window into a PNG, against the sandbox
// started in this process, with a small campaign checked, sent and opened:
//   tolumbra_campaign_snapshots OUT_FOLDER
// Writes campaigns-new.png, campaigns-check.png, campaigns-send.png,
// campaigns-journal.png and campaigns-new-fa.png (docs/ holds them).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "campaign_window/campaign_window.h"
#include "campaign_window/translation.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"
#include "support/temp_dir.h"

using namespace tolumbra;
using campaign_window::CampaignWindow;

namespace {

// The window's widgets are reached by type and object name. The name must belong to a child of
// exactly that kind, since the pointer findChild returns is dereferenced as it comes.
template <typename T>
T& Find(CampaignWindow& w, const char* name) {
  return *w.findChild<T*>(QString::fromLatin1(name));
}

// The page is made current first and pending events are run, so that layout and updates queued by
// the last step are done before the window is rendered. False means the PNG could not be saved.
bool Grab(CampaignWindow& w, int page, const QDir& out, const char* name) {
  Find<QTabWidget>(w, "Pages").setCurrentIndex(page);
  QApplication::processEvents();
  return w.grab().save(out.filePath(QString::fromLatin1(name)));
}

// Types what an operator would on the first page. The key is UTF-16 and goes in with its length,
// so the conversion does not look for a terminator.
void Fill(CampaignWindow& w, const std::string& receivers, const std::string& url,
          const QString& text) {
  Find<QLineEdit>(w, "ServiceUrl").setText(QString::fromStdString(url));
  Find<QLineEdit>(w, "ApiKey").setText(QString::fromUtf16(sandbox::kDemoApiKey.data(),
                                                          sandbox::kDemoApiKey.size()));
  Find<QLineEdit>(w, "Sender").setText(QStringLiteral("10004346"));
  Find<QLineEdit>(w, "PricePerPart").setText(QStringLiteral("120"));
  w.SetReceiversFile(QString::fromStdString(receivers));
  Find<QPlainTextEdit>(w, "MessageEdit").setPlainText(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
    return 2;
  }
  // Set before the windows exist, so that standard paths lead to Qt's test locations and not to
  // the user's own folders.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tolumbra"));
  QApplication::setApplicationName(QStringLiteral("Tolumbra Campaigns Snapshots"));
  const QDir out(QString::fromLocal8Bit(argv[1]));

  // The clock stands still at the instant the account is added, so times taken from the sandbox do
  // not change from run to run.
  sandbox::SandboxState state{[] { return int64_t{1'700'000'000}; }};
  sandbox::AddDemoAccount(state, 1'700'000'000);
  sandbox::SandboxServer server(state, std::string(sandbox::kDefaultServiceNamespace));
  // Port 0 lets the system pick a free one; Start returns the port taken, which completes the
  // address.
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Start("127.0.0.1", 0));

  testing::TempDir dir;
  std::string rows = "receiver,name\n";
  const char* names[] = {"Ali", "Sara", "Reza", "Maryam", "Hossein", "Zahra", "Mehdi", "Neda"};
  // Forty good receivers, 09121000001 to 09121000040, the eight names repeating in turn.
  for (int i = 0; i < 40; ++i)
    rows += "0912" + std::to_string(1000001 + i) + ',' + names[i % 8] + '\n';
  // Two rows for the table of bad rows: 12 is too short, and +989121000003 is 09121000003, the
  // third receiver, written in another form.
  rows += "12,Nobody\n+989121000003,Reza\n";
  const std::string receivers = dir.Write("customers.csv", rows);

  // Gathered with &=, so one page that cannot be saved does not keep the others from being
  // rendered, yet the exit code is still 1.
  bool ok = true;
  {
    CampaignWindow w;
    w.show();
    Fill(w, receivers, url, QStringLiteral("Dear {name}, our spring sale starts tomorrow."));
    ok &= Grab(w, 0, out, "campaigns-new.png");
    Find<QPushButton>(w, "CheckButton").click();
    QTest::qWaitFor([&] { return !w.Busy(); }, 60'000);
    ok &= Grab(w, 1, out, "campaigns-check.png");
    Find<QCheckBox>(w, "SkipBadRows").setChecked(true);
    // Ticking the box starts another check, which has to end before Start can be clicked for the
    // good rows.
    QTest::qWaitFor([&] { return !w.Busy(); }, 60'000);
    Find<QPushButton>(w, "StartButton").click();
    QTest::qWaitFor([&] { return !w.Busy(); }, 60'000);
    ok &= Grab(w, 2, out, "campaigns-send.png");
    ok &= Grab(w, 3, out, "campaigns-journal.png");
  }
  // Chosen after the English window is gone and before the next one is built, which then comes up
  // in Persian.
  campaign_window::UseLanguage(QStringLiteral("fa"));
  {
    CampaignWindow w;
    w.show();
    Fill(w, receivers, url,
         QString::fromUtf16(u"{name} \u0639\u0632\u06cc\u0632\u060c \u062d\u0631\u0627\u062c "
                            u"\u0628\u0647\u0627\u0631\u06cc \u0627\u0632 \u0641\u0631\u062f\u0627 "
                            u"\u0622\u063a\u0627\u0632 \u0645\u06cc\u200c\u0634\u0648\u062f."));
    ok &= Grab(w, 0, out, "campaigns-new-fa.png");
  }
  return ok ? 0 : 1;
}
