// The four commands on the real window, against the loopback fixture server,
// which serves the description and then the scripted answer of the call.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <string>
#include <vector>

#include "contract/settings.h"
#include "error_box_capture.h"
#include "form_fixture.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

using tolumbra::testing::Answer;
using tolumbra::testing::ElementText;
using tolumbra::testing::FaultEnvelope;
using tolumbra::testing::FixtureServer;
using tolumbra::testing::RecordedRequest;
using tolumbra::testing::ResponseEnvelope;
using tolumbra::testing::ServiceDescription;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

const QString kPersianLines[] = {QString::fromUtf16(u"\u062A\u0633\u062A"),
                                 QString::fromUtf16(u"\u0633\u0631\u0648\u064A\u0633"),
                                 QString::fromUtf16(u"\u0633\u0648\u0627\u067E")};

class CommandTest : public FormTest {
 protected:
  void SetUp() override {
    savedUrl_ = Settings::Instance().ServiceUrl();
    PointServiceAt(server_.BaseUrl());
    FormTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override { Settings::Instance().SetServiceUrl(savedUrl_); }

  static void PointServiceAt(const std::string& url) { Settings::Instance().SetServiceUrl(url); }

  // One command's exchange: the description, then the answer to the call.
  void ServeCall(Answer answer) {
    server_.Enqueue(Answer::Xml(ServiceDescription(server_.Url("/soap/v1.asmx"))));
    server_.Enqueue(std::move(answer));
  }
  void ServeResponse(std::string_view operation, std::string_view resultXml, int status,
                     std::string_view statusText) {
    ServeCall(Answer::Xml(ResponseEnvelope(operation, resultXml, status, statusText)));
  }

  // The body of the call's POST: the second request of the command's pair.
  std::string PostBody(size_t command = 0) const {
    EXPECT_TRUE(server_.WaitForRequests(2 * command + 2));
    const std::vector<RecordedRequest> requests = server_.Requests();
    if (requests.size() < 2 * command + 2) return {};
    EXPECT_EQ(requests[2 * command].Method(), "GET");
    EXPECT_EQ(requests[2 * command].Target(), "/soap/v1.asmx?wsdl");
    EXPECT_EQ(requests[2 * command + 1].Method(), "POST");
    return requests[2 * command + 1].body;
  }

  void Click(const char* button) { Button(button).click(); }

  FixtureServer server_;
  ErrorBoxCapture errors_;
  std::string savedUrl_;
};

// True when the elements appear in this order, each once at least.
bool InOrder(const std::string& body, const std::vector<std::string>& elements) {
  size_t at = 0;
  for (const std::string& name : elements) {
    at = body.find("<" + name, at);
    if (at == std::string::npos) return false;
    at += name.size() + 1;
  }
  return true;
}

bool IsEmptyElement(const std::string& body, const std::string& name) {
  return body.find("<" + name + "/>") != std::string::npos ||
         body.find("<" + name + "></" + name + ">") != std::string::npos;
}

TEST_F(CommandTest, SendPostsTrimmedKeyAndSenderAndTheReceiverAsTyped) {
  Edit("EditAPIKey").setText(QStringLiteral("  key-1\t"));
  Edit("EditSender").setText(QStringLiteral(" 30001234 "));
  Edit("EditReceptor").setText(QStringLiteral(" 0912 "));
  ServeResponse("SendSimpleByApikey", "<long>9001</long>", 1, "Sent");

  Click("BitBtn1");

  const std::string body = PostBody();
  EXPECT_TRUE(InOrder(body, {"SendSimpleByApikey", "apikey", "sender", "message", "receptor",
                             "unixdate", "msgmode", "status", "statusmessage"}))
      << body;
  EXPECT_EQ(ElementText(body, "apikey"), "key-1");
  EXPECT_EQ(ElementText(body, "sender"), "30001234");
  EXPECT_EQ(ElementText(body, "receptor"), "<string> 0912 </string>");
  EXPECT_EQ(ElementText(body, "message"), Utf8(kPersianLines[0]) + "&#13;" +
                                              Utf8(kPersianLines[1]) + "&#13;" +
                                              Utf8(kPersianLines[2]) + "&#13;");
  EXPECT_EQ(ElementText(body, "unixdate"), "0");
  EXPECT_EQ(ElementText(body, "msgmode"), "1");
  EXPECT_EQ(ElementText(body, "status"), "0");
  EXPECT_TRUE(IsEmptyElement(body, "statusmessage")) << body;

  EXPECT_EQ(LogLines(), QStringList{QStringLiteral("1 Sent")});
  EXPECT_TRUE(Button("BitBtn1").isEnabled());
  EXPECT_TRUE(errors_.Shown().isEmpty());
}

struct MessageCase {
  const char* name;
  QString typed;
  std::string sent;  // the message element's content as written
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class SendMessageTest : public CommandTest,
                        public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SendMessageTest, SendsEachParagraphDecodedAndEndedByACarriageReturn) {
  Box("EditMessage").setPlainText(GetParam().typed);
  ServeResponse("SendSimpleByApikey", "<long>1</long>", 1, "Sent");
  Click("BitBtn1");
  EXPECT_EQ(ElementText(PostBody(), "message"), GetParam().sent);
  EXPECT_TRUE(errors_.Shown().isEmpty());
}

const QString kLongParagraph = QString(QStringLiteral("wrap ")).repeated(80).trimmed();

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, SendMessageTest,
    ::testing::Values(
        MessageCase{"Empty", QString(), ""},
        MessageCase{"FinalLineBreak", QStringLiteral("a\n"), "a&#13;"},
        MessageCase{"InnerEmptyLine", QStringLiteral("x\n\ny"), "x&#13;&#13;y&#13;"},
        MessageCase{"PlusIsASpace", QStringLiteral("+98 912"), " 98 912&#13;"},
        MessageCase{"EscapedPlus", QStringLiteral("%2B98"), "+98&#13;"},
        MessageCase{"EscapedPersianLetter", QStringLiteral("%D8%B3"), "\xD8\xB3&#13;"},
        MessageCase{"EscapedAmpersand", QStringLiteral("a%26b"), "a&amp;b&#13;"},
        // Wider than the box: word wrap shows rows, the paragraph stays one line.
        MessageCase{"WrappedParagraph", kLongParagraph, Utf8(kLongParagraph) + "&#13;"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST_F(CommandTest, EachSendReplacesItsOwnProgressLine) {
  ServeResponse("SendSimpleByApikey", "<long>1</long>", 1, "Sent");
  ServeResponse("SendSimpleByApikey", "<long>2</long>", -7, "Queued");
  Click("BitBtn1");
  Click("BitBtn1");
  EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("1 Sent"), QStringLiteral("-7 Queued")}));
  EXPECT_EQ(server_.RequestCount(), 4u);
}

TEST_F(CommandTest, StatusTextIsLoggedAsPersian) {
  ServeResponse("SendSimpleByApikey", "<long>1</long>", 1,
                "\xD8\xA7\xD8\xB1\xD8\xB3\xD8\xA7\xD9\x84 \xD8\xB4\xD8\xAF");
  Click("BitBtn1");
  EXPECT_EQ(LogLines(),
            QStringList{QString::fromUtf16(u"1 \u0627\u0631\u0633\u0627\u0644 \u0634\u062F")});
}

struct IdCase {
  QString typed;
  std::string sent;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << '\'' << c.typed.toStdString() << '\''; }

class GetStatusTest : public CommandTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(GetStatusTest, SendsTheParsedIdentifierAndLogsEveryValue) {
  Edit("EditAPIKey").setText(QStringLiteral(" key-2 "));
  Edit("EditMessageID").setText(GetParam().typed);
  ServeResponse("GetStatusByApikey", "<int>10</int><int>-1</int><int>3</int>", 0, "OK");

  Click("BitBtn2");

  const std::string body = PostBody();
  EXPECT_TRUE(InOrder(body, {"GetStatusByApikey", "apikey", "messageid", "status",
                             "statusmessage"}))
      << body;
  EXPECT_EQ(ElementText(body, "apikey"), "key-2");
  EXPECT_EQ(ElementText(body, "messageid"), "<long>" + GetParam().sent + "</long>");
  EXPECT_EQ(ElementText(body, "status"), "0");
  EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("0 OK"), QStringLiteral("10"),
                                     QStringLiteral("-1"), QStringLiteral("3")}));
  EXPECT_TRUE(Button("BitBtn2").isEnabled());
  EXPECT_TRUE(errors_.Shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Identifiers, GetStatusTest,
                         ::testing::Values(IdCase{QStringLiteral(" 42 "), "42"},
                                           IdCase{QStringLiteral("$1F"), "31"},
                                           IdCase{QStringLiteral("0x1f"), "31"},
                                           IdCase{QStringLiteral("-5"), "-5"},
                                           IdCase{QStringLiteral("0012"), "12"}));

TEST_F(CommandTest, GetStatusWithNoValuesLogsOnlyTheStatusLine) {
  Edit("EditMessageID").setText(QStringLiteral("7"));
  ServeResponse("GetStatusByApikey", "", 3, "Unknown");
  Click("BitBtn2");
  EXPECT_EQ(LogLines(), QStringList{QStringLiteral("3 Unknown")});
}

class BadIdentifierTest : public CommandTest, public ::testing::WithParamInterface<QString> {};

TEST_P(BadIdentifierTest, FailsBeforeAnythingIsSent) {
  Edit("EditMessageID").setText(GetParam());
  Click("BitBtn2");
  EXPECT_EQ(errors_.Shown(), QStringList{QStringLiteral("'") + GetParam().trimmed() +
                                         QStringLiteral("' is not a valid integer value.")});
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(LogLines(), QStringList{kProgressLine});
  EXPECT_TRUE(Button("BitBtn2").isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Typed, BadIdentifierTest,
                         ::testing::Values(QStringLiteral("12a"), QString(), QStringLiteral("1 2"),
                                           QStringLiteral("$"), QStringLiteral("  x  ")));

struct CreditCase {
  const char* credit;
  int status;
  const char* statusText;
  QString panel;
  QString log;
};

void PrintTo(const CreditCase& c, std::ostream* os) { *os << c.credit; }

class RemainCreditTest : public CommandTest, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(RemainCreditTest, ShowsTheCreditOnThePanelWhateverTheStatus) {
  Edit("EditAPIKey").setText(QStringLiteral("\tkey-3 "));
  ServeResponse("RemainCreditByApiKey", GetParam().credit, GetParam().status,
                GetParam().statusText);

  Click("BitBtn3");

  const std::string body = PostBody();
  EXPECT_TRUE(InOrder(body, {"RemainCreditByApiKey", "apikey", "status", "statusmessage"}))
      << body;
  EXPECT_EQ(ElementText(body, "apikey"), "key-3");
  EXPECT_EQ(Control<QLabel>("Panel1").text(), GetParam().panel);
  EXPECT_EQ(LogLines(), QStringList{GetParam().log});
  EXPECT_TRUE(Button("BitBtn3").isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Credits, RemainCreditTest,
    ::testing::Values(
        CreditCase{"750", 1, "OK", QStringLiteral("Remain Credit : 750 Rial(s)"),
                   QStringLiteral("1 OK")},
        CreditCase{"-750", 1, "OK", QStringLiteral("Remain Credit : -750 Rial(s)"),
                   QStringLiteral("1 OK")},
        CreditCase{"9223372036854775807", 200, "OK",
                   QStringLiteral("Remain Credit : 9223372036854775807 Rial(s)"),
                   QStringLiteral("200 OK")},
        CreditCase{"0", -3, "Invalid key", QStringLiteral("Remain Credit : 0 Rial(s)"),
                   QStringLiteral("-3 Invalid key")}));

TEST_F(CommandTest, FailedCreditCommandKeepsThePanelCaption) {
  ServeResponse("RemainCreditByApiKey", "750", 1, "OK");
  ServeCall(Answer::Xml(FaultEnvelope("soap:Server", "Invalid API key"), 500,
                        "Internal Server Error"));
  Click("BitBtn3");
  Click("BitBtn3");
  EXPECT_EQ(Control<QLabel>("Panel1").text(), QStringLiteral("Remain Credit : 750 Rial(s)"));
  EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("1 OK"), kProgressLine}));
  EXPECT_EQ(errors_.Shown(), QStringList{QStringLiteral("Invalid API key.")});
}

struct FailureCase {
  const char* name;
  const char* button;
  const char* messageId;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kCommands[] = {
    {"Send", "BitBtn1", ""}, {"GetStatus", "BitBtn2", "1"}, {"RemainCredit", "BitBtn3", ""}};

class CommandFailureTest : public CommandTest,
                           public ::testing::WithParamInterface<FailureCase> {
 protected:
  void Prepare() {
    Edit("EditAPIKey").setText(QStringLiteral("secret-key-4"));
    Edit("EditMessageID").setText(QString::fromLatin1(GetParam().messageId));
  }
  // After a failure: the progress line stays, the button works, nothing else changed.
  void ExpectFailedCommand() {
    EXPECT_EQ(LogLines(), QStringList{kProgressLine});
    EXPECT_TRUE(Button(GetParam().button).isEnabled());
    EXPECT_TRUE(Control<QLabel>("Panel1").text().isEmpty());
    EXPECT_FALSE(Box("Memo1").toPlainText().contains(QStringLiteral("secret-key-4")));
    ASSERT_EQ(errors_.Shown().size(), 1);
    EXPECT_EQ(errors_.Shown()[0], ErrorBoxText(errors_.Shown()[0]));
  }
};

TEST_P(CommandFailureTest, UnreachableServiceLeavesTheProgressLine) {
  Prepare();
  PointServiceAt("http://127.0.0.1:" + std::to_string(tolumbra::testing::RefusedLoopbackPort()));
  Click(GetParam().button);
  ExpectFailedCommand();
  EXPECT_FALSE(errors_.Shown().value(0).isEmpty());
}

TEST_P(CommandFailureTest, UnresolvableHostLeavesTheProgressLine) {
  Prepare();
  PointServiceAt("http://" + tolumbra::testing::UnresolvableHostName());
  Click(GetParam().button);
  ExpectFailedCommand();
}

TEST_P(CommandFailureTest, FaultIsShownWithItsFaultString) {
  Prepare();
  ServeCall(Answer::Xml(FaultEnvelope("soap:Client", "Invalid API key"), 500,
                        "Internal Server Error"));
  Click(GetParam().button);
  ExpectFailedCommand();
  EXPECT_EQ(errors_.Shown(), QStringList{QStringLiteral("Invalid API key.")});
  EXPECT_EQ(server_.RequestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandFailureTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return info.param.name;
                         });

class CommandSuccessTest : public CommandTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CommandSuccessTest, ApiKeyNeverReachesTheLog) {
  Edit("EditAPIKey").setText(QStringLiteral("secret-key-5"));
  Edit("EditMessageID").setText(QString::fromLatin1(GetParam().messageId));
  const std::string op = GetParam().button == std::string("BitBtn1")   ? "SendSimpleByApikey"
                         : GetParam().button == std::string("BitBtn2") ? "GetStatusByApikey"
                                                                        : "RemainCreditByApiKey";
  const std::string result = op == "RemainCreditByApiKey" ? "5" : "";
  ServeResponse(op, result, 1, "secret-key-5 is not shown");
  Click(GetParam().button);
  EXPECT_EQ(ElementText(PostBody(), "apikey"), "secret-key-5");
  // Only the service's own status text may carry it, and here it does on purpose.
  EXPECT_EQ(LogLines().value(0), QStringLiteral("1 secret-key-5 is not shown"));
  QString rest = Box("Memo1").toPlainText();
  rest.remove(QStringLiteral("1 secret-key-5 is not shown"));
  EXPECT_FALSE(rest.contains(QStringLiteral("secret-key-5")));
  EXPECT_FALSE(Edit("EditAPIKey").displayText().contains(QStringLiteral("secret")));
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandSuccessTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return info.param.name;
                         });

// Records what the operator sees while the call blocks: paints of the button
// while it is disabled, and events that would let input in.
class PaintWatcher final : public QObject {
 public:
  explicit PaintWatcher(QWidget& button) : button_(button) { button.installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &button_ && event->type() == QEvent::Paint && !button_.isEnabled())
      ++disabledPaints;
    return false;
  }
  int disabledPaints = 0;

 private:
  QWidget& button_;
};

TEST_F(CommandTest, DisabledButtonIsPaintedAndNoQueuedEventRunsDuringTheCall) {
  ServeResponse("RemainCreditByApiKey", "1", 1, "OK");
  PaintWatcher watcher(Button("BitBtn3"));
  bool ranDuringCommand = false;
  bool ran = false;
  QMetaObject::invokeMethod(
      form_.get(),
      [&] {
        ran = true;
        ranDuringCommand = !Button("BitBtn3").isEnabled();
      },
      Qt::QueuedConnection);

  Click("BitBtn3");
  EXPECT_GE(watcher.disabledPaints, 1);
  EXPECT_FALSE(ran);
  QApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ranDuringCommand);
}

}  // namespace
}  // namespace tolumbra
