/*
 * Checks the error box at three levels: the rule that completes a message with a dot, the message
 * box built from a text, and the path from an escaped exception to the text shown. The level in
 * the middle builds real widgets, so it needs a running QApplication and a screen. The handler set
 * by SetErrorBoxHandler is shared state. The exception tests swap it for a capture that lives as
 * long as the test body, and the modal test first resets it so that the real box runs.
 */
#include "ui/error_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

#include "error_box_capture.h"
#include "platform/exception.h"

namespace tolumbra {
namespace {

struct TextCase {
  const char16_t* message;
  const char16_t* shown;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << '\'' << QString::fromUtf16(c.message).toStdString() << '\'';
}

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

// The last character's code decides. "x" is 120, above the dot's 46, and gains one; "!" is 33, ")"
// 41, "," 44 and "-" 45, so those texts stay as they are. Text that already ends in a dot is not
// above it either, and empty text stays empty.
TEST_P(ErrorBoxTextTest, AppendsADotOnlyAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText(QString::fromUtf16(GetParam().message)),
            QString::fromUtf16(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(TextCase{u"x", u"x."}, TextCase{u"x.", u"x."}, TextCase{u"x!", u"x!"},
                    TextCase{u"", u""}, TextCase{u"(x)", u"(x)"}, TextCase{u"x,", u"x,"},
                    TextCase{u"x-", u"x-"}, TextCase{u"'x'", u"'x'"}, TextCase{u"x ", u"x "},
                    TextCase{u"x/", u"x/."},  // "/" is 47, one above "."
                    TextCase{u"404", u"404."},
                    TextCase{u"\u062A\u0633\u062A", u"\u062A\u0633\u062A."},
                    TextCase{u"'12a' is not a valid integer value",
                             u"'12a' is not a valid integer value."}));

TEST(ErrorBoxTest, BoxIsAModalStopBoxWithOneOkButtonUnderTheApplicationTitle) {
  std::unique_ptr<QMessageBox> box = CreateErrorBox(QStringLiteral("Not Found."));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Tolumbra Soap SMS"));
  EXPECT_EQ(box->text(), QStringLiteral("Not Found."));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
}

// A fault string of a million characters: the box shows its start, ending
// in an ellipsis, and fits on the screen with its OK button in reach.
TEST(ErrorBoxTest, AVeryLongMessageShowsAScreenfulEndingInAnEllipsis) {
  // The three shapes stress layout differently: text that can wrap at spaces, text with no place
  // to wrap, and text whose height comes from its line breaks. The first repeats six characters
  // 166,666 times, which gives 999,996.
  QString word = QStringLiteral("fault ");
  const struct {
    const char* name;
    QString message;
  } cases[] = {
      {"words", word.repeated(1'000'000 / word.size())},
      {"one word", QString(1'000'000, u'x')},
      {"lines", QStringLiteral("line\n").repeated(200'000)},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QMessageBox> box = CreateErrorBox(c.message);
    EXPECT_TRUE(box->text().endsWith(QChar(0x2026))) << box->text().right(20).toStdString();
    // Without its last character the shown text must be an exact prefix, so the cut is at the end
    // and nothing in the middle is altered.
    EXPECT_TRUE(c.message.startsWith(box->text().chopped(1)));
    // A lone ellipsis would pass both checks above, because the empty string is a prefix of any
    // message.
    EXPECT_GT(box->text().size(), 1);
    // The frame and the button get their final geometry only once the box is shown and its events
    // are handled, so measuring comes after both.
    box->show();
    QApplication::processEvents();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    EXPECT_TRUE(screen.contains(okOnScreen)) << okOnScreen.y() << " of " << screen.height();
    box->close();
  }
  // A message that fits is shown whole.
  const QString some = QStringLiteral("Unable to load WSDL File/Location: x.  Error [y].");
  EXPECT_EQ(CreateErrorBox(some)->text(), some);
}

TEST(ErrorBoxTest, DefaultHandlerRunsTheBoxModally) {
  // An empty function selects the default handler, the one that opens a real box.
  SetErrorBoxHandler({});
  QString seenTitle, seenText;
  bool wasModal = false;
  // Answers the box once it runs; a second timer ends a box that never came.
  QTimer answer;
  // ShowErrorBox does not return while the box is open, so the answer has to come from a timer
  // running inside the box's own event loop. It polls until a modal message box is active.
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seenTitle = box->windowTitle();
      seenText = box->text();
      wasModal = box->isModal();
      // The click ends the modal loop, so the title, text and modality are copied out before it.
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start();
  QTimer::singleShot(30000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  ShowErrorBox(QStringLiteral("Service unavailable"));
  EXPECT_EQ(seenTitle, QStringLiteral("Tolumbra Soap SMS"));
  // The message went in without a dot, so this also shows that the text rule is applied on the way
  // to the box.
  EXPECT_EQ(seenText, QStringLiteral("Service unavailable."));
  EXPECT_TRUE(wasModal);
}

struct EscapedCase {
  const char* name;
  // An exception pointer lets one table hold unrelated types, even a null pointer or a thrown int.
  std::exception_ptr error;
  QStringList shown;
};

void PrintTo(const EscapedCase& c, std::ostream* os) { *os << c.name; }

class ShowEscapedErrorTest : public ::testing::TestWithParam<EscapedCase> {};

TEST_P(ShowEscapedErrorTest, ShowsTheMessageUnlessTheErrorIsTheSilentAbort) {
  // The capture has to exist before the call; otherwise the default handler would open a modal box
  // and block the test.
  ErrorBoxCapture capture;
  ShowEscapedError(GetParam().error);
  EXPECT_EQ(capture.Shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShowEscapedErrorTest,
    ::testing::Values(
        EscapedCase{"Abort", std::make_exception_ptr(EAbort()), {}},
        EscapedCase{"Nothing", nullptr, {}},
        EscapedCase{"HttpError", std::make_exception_ptr(ESOAPHTTPException("Not Found", 404)),
                    {QStringLiteral("Not Found.")}},
        EscapedCase{"Fault", std::make_exception_ptr(ERemotableException("Invalid API key!")),
                    {QStringLiteral("Invalid API key!")}},
        EscapedCase{"GeneralError", std::make_exception_ptr(Exception("Interface not supported")),
                    {QStringLiteral("Interface not supported.")}},
        EscapedCase{"PersianMessage",
                    std::make_exception_ptr(Exception("\xD8\xAE\xD8\xB7\xD8\xA7")),
                    {QString::fromUtf16(u"\u062E\u0637\u0627.")}},
        EscapedCase{"StandardError", std::make_exception_ptr(std::runtime_error("bad state")),
                    {QStringLiteral("bad state.")}},
        EscapedCase{"Other", std::make_exception_ptr(42), {QStringLiteral("Unknown error.")}}),
    [](const ::testing::TestParamInfo<EscapedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolumbra
