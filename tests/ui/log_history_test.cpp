// The log keeps its lines, and nothing else: the commands' appends and
// replacements leave no undo history behind in the read-only log, which
// would otherwise grow with every command for as long as the window lives.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <ostream>
#include <string>

#include "contract/settings.h"
#include "error_box_capture.h"
#include "form_fixture.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

using tolumbra::testing::Answer;
using tolumbra::testing::FixtureServer;
using tolumbra::testing::ResponseEnvelope;
using tolumbra::testing::ServiceDescription;

class LogHistoryTest : public FormTest {
 protected:
  void SetUp() override {
    savedUrl_ = Settings::Instance().ServiceUrl();
    Settings::Instance().SetServiceUrl(server_.BaseUrl());
    FormTest::SetUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override { Settings::Instance().SetServiceUrl(savedUrl_); }

  void ServeResponse(std::string_view operation, std::string_view resultXml, int status,
                     std::string_view statusText) {
    server_.Enqueue(Answer::Xml(ServiceDescription(server_.Url("/soap/v1.asmx"))));
    server_.Enqueue(Answer::Xml(ResponseEnvelope(operation, resultXml, status, statusText)));
  }

  FixtureServer server_;
  ErrorBoxCapture errors_;
  std::string savedUrl_;
};

// Each command's way of writing the log: a progress line replaced by the
// status line, extra lines after it, or a progress line left by an error.
struct LogWrite {
  const char* name;
  const char* button;
  const char* messageId;  // typed into EditMessageID first
  const char* operation;  // nullptr: the command fails before any exchange
  const char* result;
  QStringList lines;  // what one command adds to the log
};

void PrintTo(const LogWrite& write, std::ostream* out) { *out << write.name; }

const LogWrite kLogWrites[] = {
    {"CreditReplacesProgress", "BitBtn3", "", "RemainCreditByApiKey", "750", {"1 OK"}},
    {"SendReplacesProgress", "BitBtn1", "", "SendSimpleByApikey", "<long>7</long>", {"1 OK"}},
    {"StatusAppendsValues", "BitBtn2", "42", "GetStatusByApikey", "<int>10</int><int>-1</int>",
     {"1 OK", "10", "-1"}},
    {"BadIdLeavesProgress", "BitBtn2", "12a", nullptr, "", {kProgressLine}},
};

class LogHistoryWriteTest : public LogHistoryTest,
                            public ::testing::WithParamInterface<LogWrite> {};

TEST_P(LogHistoryWriteTest, RepeatedCommandsKeepTheirLinesAndNoUndoHistory) {
  const LogWrite& write = GetParam();
  constexpr int kCommands = 3;
  Edit("EditMessageID").setText(QString::fromLatin1(write.messageId));
  QStringList expected;
  for (int i = 0; i < kCommands; ++i) {
    if (write.operation) ServeResponse(write.operation, write.result, 1, "OK");
    Button(write.button).click();
    expected += write.lines;

    EXPECT_EQ(LogLines(), expected) << "after command " << i + 1;
    const QTextDocument& log = *Box("Memo1").document();
    EXPECT_EQ(log.availableUndoSteps(), 0) << "after command " << i + 1;
    EXPECT_EQ(log.availableRedoSteps(), 0) << "after command " << i + 1;
  }
  EXPECT_EQ(errors_.Shown().size(), write.operation ? 0 : kCommands);
}

INSTANTIATE_TEST_SUITE_P(Commands, LogHistoryWriteTest, ::testing::ValuesIn(kLogWrites),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolumbra
