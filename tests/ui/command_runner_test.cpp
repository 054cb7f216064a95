#include "ui/command_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPushButton>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_box_capture.h"
#include "platform/exception.h"

namespace tolumbra {
namespace {

TEST(CommandRunnerTest, ShowsBusyCursorOnlyWhileTheCommandRuns) {
  QPushButton button;
  std::optional<Qt::CursorShape> during;
  RunCommand(button, [&] {
    if (const QCursor* cursor = QApplication::overrideCursor()) during = cursor->shape();
  });
  EXPECT_EQ(during, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(CommandRunnerTest, ErrorReachesTheBoxAfterButtonAndCursorAreBack) {
  ErrorBoxCapture capture;
  QPushButton button;
  bool enabledWhenShown = false;
  bool cursorBackWhenShown = false;
  SetErrorBoxHandler([&](const QString&) {
    enabledWhenShown = button.isEnabled();
    cursorBackWhenShown = QApplication::overrideCursor() == nullptr;
  });
  RunCommand(button, [&] {
    button.setEnabled(false);
    throw ESOAPHTTPException("Connection refused");
  });
  EXPECT_TRUE(button.isEnabled());
  EXPECT_TRUE(enabledWhenShown);
  EXPECT_TRUE(cursorBackWhenShown);
}

TEST(CommandRunnerTest, ButtonIsDisabledWhileTheCommandRunsAndUsableForTheStepAfter) {
  QPushButton button;
  std::vector<std::string> seen;
  RunCommand(
      button, [&] { seen.push_back(button.isEnabled() ? "command: enabled" : "command: disabled"); },
      [&] { seen.push_back(button.isEnabled() ? "after: enabled" : "after: disabled"); });
  EXPECT_EQ(seen, (std::vector<std::string>{"command: disabled", "after: enabled"}));
}

TEST(CommandRunnerTest, StepAfterIsSkippedWhenTheCommandFails) {
  ErrorBoxCapture capture;
  QPushButton button;
  bool after = false;
  RunCommand(
      button, [] { throw ESOAPHTTPException("Connection refused"); }, [&] { after = true; });
  EXPECT_FALSE(after);
  EXPECT_EQ(capture.Shown(), QStringList{QStringLiteral("Connection refused.")});
}

struct RunCase {
  const char* name;
  void (*command)();
  QStringList shown;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class CommandRunnerErrorTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandRunnerErrorTest, ReenablesTheButtonAndShowsWhatEscaped) {
  ErrorBoxCapture capture;
  QPushButton button;
  const RunCase& c = GetParam();
  RunCommand(button, [&] {
    button.setEnabled(false);
    c.command();
  });
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(capture.Shown(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandRunnerErrorTest,
    ::testing::Values(RunCase{"Success", [] {}, {}},
                    RunCase{"Abort", [] { throw EAbort(); }, {}},
                    RunCase{"Convert",
                            [] { throw EConvertError("'x' is not a valid integer value"); },
                            {QStringLiteral("'x' is not a valid integer value.")}},
                    RunCase{"Standard", [] { throw std::logic_error("broken"); },
                            {QStringLiteral("broken.")}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolumbra
