/*
 * Checks the main window from outside, through a new shown TForm1 for each test and controls
 * looked up by object name. The tests cover placement, captions, typing limits, fonts, tab order
 * and closing. The placement table is used twice, for the layout itself and as the list of
 * controls whose font is checked. Most checks only read properties, but the focus test needs an
 * active window, and the closing tests run the application's event loop under a time limit.
 */
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <set>
#include <vector>

#include "form_fixture.h"

namespace tolumbra {
namespace {

// One row of the layout: an object name, the object name of its direct parent, and a rectangle
// relative to that parent. Moving a control to another page therefore changes its parent, even if
// its numbers stay the same.
struct Placement {
  const char* name;
  const char* parent;
  QRect geometry;
};

// Positions within the parent's client area.
const Placement kPlacements[] = {
    {"StatusBar1", "Form1", {0, 431, 670, 19}},
    {"Memo1", "Form1", {0, 391, 670, 40}},
    {"PageControl1", "Form1", {0, 0, 670, 345}},
    {"EditSender", "TabSheet1", {120, 16, 121, 24}},
    {"EditAPIKey", "TabSheet1", {120, 48, 377, 24}},
    {"BitBtn3", "TabSheet1", {534, 272, 120, 25}},
    {"Panel1", "TabSheet1", {472, 216, 185, 41}},
    {"Label1", "TabSheet2", {57, 48, 59, 16}},
    {"BitBtn1", "TabSheet2", {534, 272, 120, 25}},
    {"EditMessage", "TabSheet2", {120, 48, 353, 102}},
    {"EditReceptor", "TabSheet2", {120, 16, 100, 24}},
    {"EditMessageID", "TabSheet3", {120, 16, 100, 24}},
    {"BitBtn2", "TabSheet3", {534, 272, 120, 25}},
    {"BitBtn4", "Form1", {275, 355, 120, 25}},
};

TEST_F(FormTest, EveryControlSitsWhereTheLayoutPutsIt) {
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    QWidget& control = Control(p.name);
    // The next line reads the parent's name, so a missing parent has to stop the test here.
    ASSERT_NE(control.parentWidget(), nullptr);
    EXPECT_EQ(control.parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(control.geometry(), p.geometry);
  }
}

TEST_F(FormTest, WindowHasFixedClientAreaCaptionAndOnlyACloseButton) {
  EXPECT_EQ(form_->objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tolumbra Send SMS - SOAP"));
  // Equal current, minimum and maximum sizes are what make the window impossible to resize. The
  // height agrees with the table: the log ends at 391 + 40 = 431, where the status bar starts, and
  // that ends at 431 + 19 = 450.
  EXPECT_EQ(form_->size(), QSize(670, 450));
  EXPECT_EQ(form_->minimumSize(), QSize(670, 450));
  EXPECT_EQ(form_->maximumSize(), QSize(670, 450));
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form_->layoutDirection(), Qt::LeftToRight);
}

TEST_F(FormTest, WindowStartsCentredOnTheScreen) {
  const QRect area = form_->screen()->availableGeometry();
  // The frame, title bar included, is what gets centred, not the client area. Whole-pixel centres
  // round when a width or height is even, hence the tolerance of one pixel.
  const QPoint offset = form_->frameGeometry().center() - area.center();
  EXPECT_LE(std::abs(offset.x()), 1);
  EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(FormTest, PagesAreInOrderAndRemainCreditIsInFront) {
  auto& pages = Control<QTabWidget>("PageControl1");
  const char* names[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
  const char* captions[] = {"Remain Credit", "Send", "Get Status"};
  // The loop below indexes three pages, so a wrong count must end the test before it.
  ASSERT_EQ(pages.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages.widget(i)->objectName(), QString::fromLatin1(names[i]));
    EXPECT_EQ(pages.tabText(i), QString::fromLatin1(captions[i]));
    // QTabWidget keeps its pages in an inner stacked widget, so the tab control is an ancestor of
    // a page but not its direct parent.
    EXPECT_TRUE(pages.isAncestorOf(pages.widget(i)));
  }
  EXPECT_EQ(pages.currentWidget(), &Control("TabSheet1"));
  // A page fills the tab control's area below the tabs.
  const QRect page = pages.currentWidget()->geometry();
  // The minimum follows from the buttons at the lower right of each page: 534 + 120 = 654 across
  // and 272 + 25 = 297 down. A smaller page would clip them.
  EXPECT_GE(page.width(), 654);
  EXPECT_GE(page.height(), 297);
}

struct LabelCase {
  const char* edit;
  const char* label;
  const char* text;
  int width;
};

// For EditSender at (120, 16), 24 high, with a label 69 wide, the left edge is 120 - 3 - 69 = 48
// and the top is 16 + (24 - 16) / 2 = 20.
TEST_F(FormTest, LabelsSitThreePixelsLeftOfTheirBoxAndCentredOnIt) {
  const LabelCase cases[] = {
      {"EditSender", "EditSenderLabel", "Sender No :", 69},
      {"EditAPIKey", "EditAPIKeyLabel", "API Key :", 52},
      {"EditReceptor", "EditReceptorLabel", "Receptor No :", 79},
      {"EditMessageID", "EditMessageIDLabel", "Message ID :", 75},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QRect box = Control(c.edit).geometry();
    auto& label = Control<QLabel>(c.label);
    EXPECT_EQ(label.text(), QString::fromLatin1(c.text));
    EXPECT_EQ(label.buddy(), &Control(c.edit));
    // The geometry check below compares the two rectangles directly, which has meaning only when
    // both are relative to the same parent.
    EXPECT_EQ(label.parentWidget(), Control(c.edit).parentWidget());
    // As wide as the layout says, or as the caption needs where the face is
    // wider; the right edge stays.
    const int width = std::max(c.width, label.fontMetrics().horizontalAdvance(label.text()));
    // Growth for a wider face is limited to two pixels; beyond that the font is too far from the
    // one the layout was measured with.
    EXPECT_LE(width, c.width + 2);
    EXPECT_EQ(label.geometry(),
              QRect(box.left() - 3 - width, box.top() + (box.height() - 16) / 2, width, 16));
    EXPECT_EQ(label.layoutDirection(), Qt::LeftToRight);
  }
  // A fixed position, so that a mistake in the formula above cannot hide a misplaced label. It
  // holds only while the caption needs no more than 69 pixels.
  EXPECT_EQ(Control("EditSenderLabel").geometry().topLeft(), QPoint(48, 20));
}

TEST_F(FormTest, ControlsShowTheirCaptions) {
  const std::pair<const char*, const char*> captions[] = {
      {"BitBtn1", "Send"}, {"BitBtn2", "Get Status"}, {"BitBtn3", "Get Remain Credit"},
      {"BitBtn4", "Exit"}};
  for (const auto& [name, caption] : captions) EXPECT_EQ(Button(name).text(), caption) << name;
  EXPECT_EQ(Control<QLabel>("Label1").text(), QStringLiteral("Message :"));
  EXPECT_TRUE(Control<QLabel>("Label1").alignment() & Qt::AlignRight);
  EXPECT_EQ(Control<QLabel>("Panel1").alignment(), Qt::AlignCenter);
  EXPECT_EQ(Control<QLabel>("Panel1").frameShadow(), QFrame::Raised);
  EXPECT_EQ(Control<QLabel>("Panel1").lineWidth(), 1);
  EXPECT_TRUE(Control<QStatusBar>("StatusBar1").currentMessage().isEmpty());
}

// How many keys are sent to a box and how many characters must remain. Rows with equal counts show
// that the limit itself is still accepted, or, for the API key, that 300 characters fit.
struct LimitCase {
  const char* edit;
  int typed;
  int kept;
};

TEST_F(FormTest, TypingStopsAtEachBoxLimit) {
  const LimitCase cases[] = {
      {"EditReceptor", 12, 11}, {"EditMessageID", 12, 11}, {"EditSender", 15, 14},
      {"EditAPIKey", 300, 300}, {"EditReceptor", 11, 11}, {"EditSender", 14, 14}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.edit);
    QLineEdit& edit = Edit(c.edit);
    // Some boxes appear twice in the table and share one window, so text from an earlier row has
    // to go first.
    edit.clear();
    QString typed;
    // Running digits show which characters were kept. Twelve keys give 012345678901, and a limit
    // of 11 must leave 01234567890, with the excess lost at the end.
    for (int i = 0; i < c.typed; ++i) typed += QChar(u'0' + i % 10);
    QTest::keyClicks(&edit, typed);
    EXPECT_EQ(edit.text(), typed.left(c.kept));
  }
}

TEST_F(FormTest, MessageBoxTakesLongText) {
  QPlainTextEdit& box = Box("EditMessage");
  // The box starts with three lines of text, which would otherwise be mixed into the comparison.
  box.clear();
  const QString typed(2000, u'a');
  QTest::keyClicks(&box, typed);
  EXPECT_EQ(box.toPlainText(), typed);
}

TEST_F(FormTest, ApiKeyIsMaskedOnScreenButReadAsTyped) {
  QLineEdit& key = Edit("EditAPIKey");
  QTest::keyClicks(&key, QStringLiteral("secret-key-123"));
  EXPECT_EQ(key.text(), QStringLiteral("secret-key-123"));
  EXPECT_EQ(key.echoMode(), QLineEdit::Password);
  EXPECT_FALSE(key.displayText().contains(QStringLiteral("secret")));
  // One mask character per typed character: the length shows on screen, the content does not.
  EXPECT_EQ(key.displayText().size(), key.text().size());
}

TEST_F(FormTest, StartsWithEmptyFieldsAndTheThreePersianLines) {
  for (const char* name : {"EditSender", "EditAPIKey", "EditReceptor", "EditMessageID"})
    EXPECT_TRUE(Edit(name).text().isEmpty()) << name;
  EXPECT_TRUE(Box("Memo1").toPlainText().isEmpty());
  EXPECT_TRUE(Control<QLabel>("Panel1").text().isEmpty());
  const QTextDocument& message = *Box("EditMessage").document();
  // A line break after the last word would add a fourth, empty block, so this also checks that the
  // initial text ends without one.
  ASSERT_EQ(message.blockCount(), 3);
  const char16_t* lines[] = {u"\u062A\u0633\u062A", u"\u0633\u0631\u0648\u064A\u0633",
                             u"\u0633\u0648\u0627\u067E"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(message.findBlockByNumber(i).text(), QString::fromUtf16(lines[i]));
  for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"})
    EXPECT_TRUE(Button(name).isEnabled()) << name;
}

TEST_F(FormTest, LogIsReadOnlyRightAlignedScrollableAndNoTabStop) {
  QPlainTextEdit& log = Box("Memo1");
  EXPECT_TRUE(log.isReadOnly());
  EXPECT_EQ(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(log.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Only the Tab bit is tested, so the log may still take focus by a mouse click.
  EXPECT_FALSE(log.focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(log.document()->defaultTextOption().alignment() & Qt::AlignRight);
}

TEST_F(FormTest, MessageBoxReadsRightToLeftWrapsAndHasNoScrollBars) {
  QPlainTextEdit& box = Box("EditMessage");
  EXPECT_FALSE(box.isReadOnly());
  // The widget's direction and the document's text direction are separate settings, and the next
  // line checks the second.
  EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(box.document()->defaultTextOption().textDirection(), Qt::RightToLeft);
  EXPECT_TRUE(box.document()->defaultTextOption().alignment() & Qt::AlignRight);
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Tab has to leave the box rather than insert a tab character, or the focus walk through the
  // Send page would stop here.
  EXPECT_TRUE(box.tabChangesFocus());
}

TEST_F(FormTest, EveryControlUsesTheWindowFontWhichHasPersianGlyphs) {
  const QFont font = form_->font();
  // With Tahoma the size is exactly 13 pixels. A substitute may be smaller to fit the captions,
  // but never larger, and not below 9.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
    EXPECT_EQ(font.pixelSize(), 13);
  else
    EXPECT_LE(font.pixelSize(), 13);
  EXPECT_GE(font.pixelSize(), 9);
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_FALSE(font.italic());
  for (const Placement& p : kPlacements) EXPECT_EQ(Control(p.name).font(), font) << p.name;
  const QFontMetrics metrics(font);
  for (char32_t c : {U'\u062A', U'\u0633', U'\u067E', U'\u062F', U'A'})
    EXPECT_TRUE(metrics.inFontUcs4(c)) << static_cast<unsigned>(c);
}

// The bundled free Tahoma stands in where the system has none.
TEST_F(FormTest, EveryControlIsTahomaAt13PixelsWithNoCaptionCutOff) {
  // The skip needs both conditions. If the font file is there but the family was not registered,
  // the test goes on and fails at the assertion below.
  if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")) &&
      !QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
    GTEST_SKIP() << "no Tahoma on this machine (fonts-wine not installed)";
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Tahoma")));
  std::vector<QWidget*> controls = {form_.get()};
  for (const Placement& p : kPlacements) controls.push_back(&Control(p.name));
  // Adds labels that are not in the placement table, such as the captions beside the edit boxes.
  // Label1 and Panel1 are checked twice, which does no harm.
  for (QLabel* label : form_->findChildren<QLabel*>()) controls.push_back(label);
  for (QWidget* control : controls) {
    const std::string name = control->objectName().toStdString();
    // QFontInfo describes the font really in use, while QFont only holds the request, so a silent
    // substitution shows up here.
    const QFontInfo info(control->font());
    EXPECT_EQ(info.family(), QStringLiteral("Tahoma")) << name;
    EXPECT_EQ(control->font().pixelSize(), 13) << name;
    EXPECT_EQ(info.pixelSize(), 13) << name;
    EXPECT_FALSE(info.bold()) << name;
  }
  for (QLabel* label : form_->findChildren<QLabel*>())
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  // Eight pixels are kept free for the button's edges, so a caption on a button 120 wide may take
  // at most 112.
  for (QPushButton* button : form_->findChildren<QPushButton*>())
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
        << button->objectName().toStdString();
  auto* tabs = form_->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i)
    EXPECT_LE(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)),
              tabs->tabBar()->tabRect(i).width())
        << tabs->tabText(i).toStdString();
}

// Makes the same fit check with whatever font the window got, so it also covers machines where the
// Tahoma test is skipped.
TEST_F(FormTest, NoCaptionIsCutOff) {
  for (QLabel* label : form_->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
  for (QPushButton* button : form_->findChildren<QPushButton*>())
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
        << button->objectName().toStdString();
}

// The tab-key sequence, read from the focus chain: controls that take focus
// from the Tab key, each once, starting at the tab control.
std::vector<QString> TabSequence(QWidget& form) {
  std::vector<QString> names;
  QWidget* w = &form;
  // The focus chain is a ring that leads back to the form. The bound ends the walk even if it does
  // not.
  for (int i = 0; i < 500; ++i) {
    w = w->nextInFocusChain();
    if (w == &form) break;
    // The chain also holds widgets that Tab never stops at, such as labels. It ignores visibility
    // too, so controls on hidden pages are listed.
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (qobject_cast<QTabBar*>(w->parentWidget())) continue;  // the tab row's scroll arrows
    QString name = w->objectName();
    // The tab control takes focus through its inner tab bar, so the bar is reported under the tab
    // control's name.
    if (qobject_cast<QTabBar*>(w)) name = w->parentWidget()->objectName();
    // Only neighbouring repeats are merged. A control met again later stays in the list and makes
    // the comparison fail.
    if (name.isEmpty() || (!names.empty() && names.back() == name)) continue;
    names.push_back(name);
  }
  return names;
}

TEST_F(FormTest, TabKeyVisitsControlsInTabOrder) {
  const std::vector<QString> expected = {
      "PageControl1", "EditSender", "EditAPIKey",    "BitBtn3", "EditReceptor",
      "EditMessage",  "BitBtn1",    "EditMessageID", "BitBtn2", "BitBtn4"};
  std::vector<QString> sequence = TabSequence(*form_);
  // A ring has no natural start, so it is turned until the tab control comes first: B, C, A
  // becomes A, B, C. The order around the ring is unchanged.
  auto start = std::find(sequence.begin(), sequence.end(), QStringLiteral("PageControl1"));
  ASSERT_NE(start, sequence.end());
  std::rotate(sequence.begin(), start, sequence.end());
  EXPECT_EQ(sequence, expected);
}

// A page, the control that gets focus first, and the names expected after each press of Tab. The
// last name is the first control again, which proves that the cycle closes.
struct PageFocusCase {
  int page;
  const char* first;
  std::vector<const char*> then;
};

TEST_F(FormTest, TabKeyMovesFocusThroughTheShownPage) {
  // The application has no focus widget until one of its windows is active, so the key presses
  // below depend on this wait.
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  // Controls on hidden pages are skipped; Memo1 is no tab stop.
  const PageFocusCase cases[] = {
      {0, "EditSender", {"EditAPIKey", "BitBtn3", "BitBtn4", "PageControl1", "EditSender"}},
      {1, "EditReceptor", {"EditMessage", "BitBtn1", "BitBtn4", "PageControl1", "EditReceptor"}},
      {2, "EditMessageID", {"BitBtn2", "BitBtn4", "PageControl1", "EditMessageID"}},
  };
  for (const PageFocusCase& c : cases) {
    SCOPED_TRACE(c.first);
    // The page has to be in front before its control is focused, since a control on a hidden page
    // cannot take the focus.
    Control<QTabWidget>("PageControl1").setCurrentIndex(c.page);
    Control(c.first).setFocus(Qt::TabFocusReason);
    for (const char* name : c.then) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focused = QApplication::focusWidget();
      // The next turn sends its key to the focus widget, so losing the focus must end the test
      // here.
      ASSERT_NE(focused, nullptr);
      QString focusedName = focused->objectName();
      if (qobject_cast<QTabBar*>(focused)) focusedName = focused->parentWidget()->objectName();
      EXPECT_EQ(focusedName, QString::fromLatin1(name));
    }
  }
}

// Runs the event loop until the window ends it, or fails after a bound.
bool EventLoopEndsAfter(const std::function<void()>& action) {
  bool boundHit = false;
  // Queued rather than called, so that it runs inside the loop started below. A quit requested
  // before exec would have no effect.
  QTimer::singleShot(0, action);
  // A local timer is destroyed on return, so it can neither quit a later loop nor touch the
  // captured flag after this function ends.
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [&] {
    // The loop ends the same way in both cases; this flag is what tells a timeout from a window
    // that closed.
    boundHit = true;
    QApplication::quit();
  });
  bound.start(30000);
  QApplication::exec();
  return !boundHit;
}

TEST_F(FormTest, ExitClosesTheWindowAndEndsTheEventLoop) {
  Edit("EditAPIKey").setText(QStringLiteral("key"));
  EXPECT_TRUE(EventLoopEndsAfter([this] { Button("BitBtn4").click(); }));
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(FormTest, TitleBarCloseEndsTheEventLoop) {
  // Closing the native window sends the close event by the route the title bar uses, not by a call
  // on the form. The handle exists because the fixture has already shown the form.
  EXPECT_TRUE(EventLoopEndsAfter([this] { form_->windowHandle()->close(); }));
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace tolumbra
