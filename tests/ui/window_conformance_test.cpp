// The window held to what the operator must see: errors in the real error
// box, against the loopback fixture server.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <string>

#include "contract/settings.h"
#include "form_fixture.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"
#include "ui/error_box.h"

namespace tolumbra {
namespace {

using tolumbra::testing::Answer;
using tolumbra::testing::FaultEnvelope;
using tolumbra::testing::FixtureServer;
using tolumbra::testing::ServiceDescription;

// What the real error box showed: its caption, its text, and whether that
// text was shown as the characters it holds rather than read as markup.
struct ShownBox {
  int count = 0;
  QString title;
  QString text;
  bool asTyped = false;
};

class WindowConformanceTest : public FormTest {
 protected:
  void SetUp() override {
    savedUrl_ = Settings::Instance().ServiceUrl();
    Settings::Instance().SetServiceUrl(server_.BaseUrl());
    SetErrorBoxHandler({});  // the application's own box
    FormTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override { Settings::Instance().SetServiceUrl(savedUrl_); }

  // Clicks the button and answers every error box that comes up with OK.
  ShownBox ClickAndAnswerBoxes(const char* button) {
    ShownBox shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      ++shown.count;
      shown.title = box->windowTitle();
      shown.text = box->text();
      shown.asTyped = box->textFormat() == Qt::PlainText ||
                      (box->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box->text()));
      box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    // A box that is never answered must not hold the test for ever.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    bound.start(30000);
    Button(button).click();
    return shown;
  }

  FixtureServer server_;
  std::string savedUrl_;
};

struct MarkupCase {
  const char* name;
  Answer answer;    // the call's answer, after the description
  QString message;  // the box's text
};

TEST_F(WindowConformanceTest, ErrorBoxShowsMessagesThatLookLikeMarkupAsTheyAre) {
  const MarkupCase cases[] = {
      {"fault string",
       Answer::Xml(FaultEnvelope("soap:Server", "&lt;b&gt;Account&lt;/b&gt; locked&lt;br&gt;"),
                   500, "Internal Server Error"),
       QStringLiteral("<b>Account</b> locked<br>.")},
      {"status text", Answer::Status(503, "<i>Busy</i>"), QString()},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Enqueue(Answer::Xml(ServiceDescription(server_.Url("/soap/v1.asmx"))));
    server_.Enqueue(c.answer);
    Edit("EditAPIKey").setText(QStringLiteral("key"));
    const ShownBox shown = ClickAndAnswerBoxes("BitBtn3");
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.title, QStringLiteral("Tolumbra Soap SMS"));
    const QString expected =
        c.message.isEmpty()
            ? QStringLiteral("<i>Busy</i> (503) - '") +
                  QString::fromStdString(server_.Url("/soap/v1.asmx")) + QStringLiteral("'")
            : c.message;
    EXPECT_EQ(shown.text, expected);
    EXPECT_TRUE(shown.asTyped) << "the box read the message as markup";
    EXPECT_TRUE(Button("BitBtn3").isEnabled());
  }
}

struct ExchangeCase {
  const char* name;
  const char* button;
  const char* operation;
  bool refused;  // the description names an endpoint where nothing listens
};

// The description is fetched; the POST to the endpoint it names fails. The box
// names that endpoint, and the "." rule applies to the whole message.
TEST_F(WindowConformanceTest, ExchangeErrorsNameTheDescribedEndpoint) {
  const ExchangeCase cases[] = {
      {"refused endpoint", "BitBtn1", "SendSimpleByApikey", true},
      {"error status", "BitBtn2", "GetStatusByApikey", false},
  };
  const std::string ns(tolumbra::testing::kServiceNamespace);
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string endpoint =
        c.refused ? "http://127.0.0.1:" + std::to_string(tolumbra::testing::RefusedLoopbackPort()) +
                        "/soap/v1.asmx"
                  : server_.Url("/soap/v1.asmx");
    server_.Enqueue(Answer::Xml(ServiceDescription(endpoint)));
    if (!c.refused) server_.Enqueue(Answer::Status(404, "Not Found", "<html/>", "text/html"));
    Edit("EditMessageID").setText(QStringLiteral("1"));
    Box("Memo1").clear();

    const ShownBox shown = ClickAndAnswerBoxes(c.button);
    ASSERT_EQ(shown.count, 1);
    const std::string text = shown.text.toStdString();
    if (c.refused) {
      // The system's text for the error, then the endpoint and the action.
      const std::string tail = " - URL:" + endpoint + " - SOAPAction:" + ns + c.operation + ".";
      ASSERT_GT(text.size(), tail.size()) << text;
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    } else {
      EXPECT_EQ(text, "Not Found (404) - '" + endpoint + "'");
    }
    EXPECT_EQ(Box("Memo1").toPlainText(), kProgressLine);
    EXPECT_TRUE(Button(c.button).isEnabled());
  }
}

}  // namespace
}  // namespace tolumbra
