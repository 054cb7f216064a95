// The window's three commands end to end against the sandbox, through the
// real pipeline: typed fields in, log lines and the credit panel out.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include "contract/settings.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"
#include "ui/error_box.h"
#include "ui/main_form.h"

namespace tolumbra::sandbox {
namespace {

constexpr int64_t kStart = 1'700'000'000;

// Members are destroyed in reverse order of declaration: the form goes first, then the server, and
// the state that the server was built on goes last.
class WindowSandboxTest : public ::testing::Test {
 protected:
  // The server comes up first because StartServer also points the settings at it. The error
  // handler is in place before the form exists, so errors are collected in shown_.
  void SetUp() override {
    AddDemoAccount(state_, kStart);
    StartServer(0);
    SetErrorBoxHandler([this](const QString& text) { shown_.append(text); });
    form_ = std::make_unique<TForm1>();
    form_->show();
    Edit("EditAPIKey").setText(QString::fromUtf16(kDemoApiKey.data(), kDemoApiKey.size()));
  }
  // The handler captures the fixture and is registered outside it, so it must be cleared before
  // the fixture is destroyed.
  void TearDown() override { SetErrorBoxHandler({}); }

  // Port 0 lets the system pick a free port, and Start returns the real one for the URL. A restart
  // builds a new server on the same state_, so accounts and balances carry over.
  void StartServer(int port) {
    server_ = std::make_unique<SandboxServer>(state_, std::string(kDefaultServiceNamespace));
    port_ = server_->Start("127.0.0.1", port);
    Settings::Instance().SetServiceNamespace(std::string(kDefaultServiceNamespace));
    Settings::Instance().SetServiceUrl("http://127.0.0.1:" + std::to_string(port_));
  }

  template <typename T>
  T& Control(const char* name) {
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    // Throwing on a missing name or a wrong control type lets the callers use the reference
    // without a check.
    if (!found) throw std::runtime_error(std::string("no control ") + name);
    return *found;
  }
  QLineEdit& Edit(const char* name) { return Control<QLineEdit>(name); }
  QPushButton& Button(const char* name) { return Control<QPushButton>(name); }
  QStringList Log() {
    const QString text = Control<QPlainTextEdit>("Memo1").toPlainText();
    // Splitting an empty text would give a list with one empty string, so an empty log is handled
    // apart.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
  }
  QString Panel() { return Control<QLabel>("Panel1").text(); }

  // The clock stands still, so a message sent by a test remains queued.
  SandboxState state_{[] { return kStart; }};
  std::unique_ptr<SandboxServer> server_;
  int port_ = 0;
  std::unique_ptr<TForm1> form_;
  QStringList shown_;
};

// This line remains in the log when a command fails. After a success the status line stands in its
// place.
const QString kProgress =
    QString::fromUtf16(u"\u062F\u0631\u062D\u0627\u0644 \u0627\u0631\u0633\u0627\u0644");

TEST_F(WindowSandboxTest, CreditSendAndStatus) {
  form_->BitBtn3Click(Button("BitBtn3"));
  EXPECT_EQ(Log(), QStringList{"0 OK"});
  EXPECT_EQ(Panel(), "Remain Credit : 50000 Rial(s)");

  Edit("EditSender").setText("10004346");
  Edit("EditReceptor").setText("09120000001");
  form_->BitBtn1Click(Button("BitBtn1"));  // the three initial lines: one part, one receiver
  EXPECT_EQ(Log(), (QStringList{"0 OK", "0 OK"}));

  form_->BitBtn3Click(Button("BitBtn3"));
  EXPECT_EQ(Panel(), "Remain Credit : " + QString::number(50000 - SandboxState::kPricePerPart) +
                         " Rial(s)");

  Edit("EditMessageID").setText(" 100001 ");
  form_->BitBtn2Click(Button("BitBtn2"));
  const QStringList log = Log();
  // The two credit commands and the send add one line each and the status query adds two, so its
  // answer is at index 3 and 4. The identifier was typed with blanks around it and must still be
  // found.
  ASSERT_EQ(log.size(), 5);
  EXPECT_EQ(log[3], "0 OK");
  EXPECT_EQ(log[4], "1");  // queued
  EXPECT_TRUE(shown_.isEmpty()) << shown_.join("|").toStdString();
}

// A failed command must leave the window usable: the button is enabled again, and the retry adds
// its own line below the one left behind.
TEST_F(WindowSandboxTest, ASecondCommandWorksAfterAFailedOne) {
  server_->Stop();
  form_->BitBtn3Click(Button("BitBtn3"));
  ASSERT_EQ(shown_.size(), 1);
  EXPECT_TRUE(shown_[0].startsWith("Unable to load WSDL File/Location: http://127.0.0.1:"))
      << shown_[0].toStdString();
  EXPECT_EQ(Log(), QStringList{kProgress});
  EXPECT_TRUE(Button("BitBtn3").isEnabled());
  EXPECT_EQ(Panel(), "");

  // On a fresh port: the stopped one may have been taken by another test since.
  StartServer(0);
  form_->BitBtn3Click(Button("BitBtn3"));
  EXPECT_EQ(Log(), (QStringList{kProgress, "0 OK"}));
  EXPECT_EQ(Panel(), "Remain Credit : 50000 Rial(s)");
  EXPECT_EQ(shown_.size(), 1);
}

// A refusal by the service is an ordinary answer with a nonzero code, so it belongs in the log and
// not in the error box. The typed key must not appear there.
TEST_F(WindowSandboxTest, AWrongKeyIsAServiceStatusNotAnError) {
  Edit("EditAPIKey").setText("wrong");
  form_->BitBtn3Click(Button("BitBtn3"));
  ASSERT_EQ(Log().size(), 1);
  EXPECT_FALSE(Log()[0].startsWith("0 "));
  EXPECT_TRUE(shown_.isEmpty());
  EXPECT_FALSE(Log()[0].contains("wrong"));
}

}  // namespace
}  // namespace tolumbra::sandbox

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing tests returns before QApplication is created, so the names can be read on a machine
  // without a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
