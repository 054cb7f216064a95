#include "ui/main_form.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "contract/contract.h"
#include "platform/code_page.h"
#include "platform/integer_text.h"
#include "platform/trim.h"
#include "service/service_proxy.h"
#include "ui/command_runner.h"
#include "ui/message_id.h"
#include "ui/message_line.h"

namespace tolumbra {

namespace {

constexpr int kClientWidth = 670;
constexpr int kClientHeight = 450;
constexpr int kLabelHeight = 16;
constexpr int kLabelGap = 3;

constexpr char16_t kCaption[] = u"Tolumbra Send SMS - SOAP";
// "Sending", shown until the service answers.
constexpr char16_t kProgressText[] =
    u"\u062F\u0631\u062D\u0627\u0644 \u0627\u0631\u0633\u0627\u0644";
// "Test", "service", "soap": one paragraph each.
constexpr char16_t kInitialMessage[] =
    u"\u062A\u0633\u062A\n"
    u"\u0633\u0631\u0648\u064A\u0633\n"
    u"\u0633\u0648\u0627\u067E";

QString Text(const char16_t* text) { return QString::fromUtf16(text); }

constexpr int kFontPixelSize = 13;
const QString kLayoutFamily = QStringLiteral("Tahoma");

// Debian's fonts-wine ships a free Tahoma (metric-compatible, with Arabic
// and Persian glyphs) in a folder fontconfig does not scan. Registered with
// the application once, unless the system already offers a Tahoma.
void RegisterBundledTahoma() {
  static bool done = false;
  if (done) return;
  done = true;
#ifndef Q_OS_WIN  // Windows has its own Tahoma
  if (QFontDatabase::hasFamily(kLayoutFamily)) return;
  for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
    QFontDatabase::addApplicationFont(QString::fromUtf8(file));
#endif
}

// Tahoma where installed or bundled; otherwise Noto, whose Arabic face covers
// Persian.
QFont WindowFont() {
  RegisterBundledTahoma();
  QFont font;
  if (QFontDatabase::hasFamily(kLayoutFamily))
    font.setFamilies({kLayoutFamily});
  else
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
  font.setPixelSize(kFontPixelSize);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

// Window text is 8-bit text in the system code page: Qt's local 8-bit text,
// UTF-8 on Linux and the user's ANSI code page on Windows.
std::string WindowText(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString FromWindowText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToWide(const std::string& windowText) {
  return CodePage::System().ToWide(windowText);
}

std::u16string TrimmedWide(const QLineEdit& edit) {
  const std::string text = WindowText(edit.text());
  return CodePage::System().ToWide(Trim(text));
}

// The paragraphs of the message box, split at line separators too: what the
// operator sees as lines, whatever the box's width and font.
std::vector<std::string> MessageLines(const QPlainTextEdit& box) {
  std::vector<std::string> lines;
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
    for (const QString& line : block.text().split(QChar::LineSeparator))
      lines.push_back(WindowText(line));
  return lines;
}

QString StatusLine(int32_t status, const std::u16string& statusMessage) {
  return QString::number(status) + u' ' + FromWindowText(CodePage::System().FromWide(statusMessage));
}

void SetAlignment(QPlainTextEdit& box, Qt::Alignment alignment, Qt::LayoutDirection direction) {
  box.setLayoutDirection(direction);
  QTextOption option = box.document()->defaultTextOption();
  option.setAlignment(alignment | Qt::AlignAbsolute);
  option.setTextDirection(direction);
  box.document()->setDefaultTextOption(option);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Text(kCaption));
  setFixedSize(kClientWidth, kClientHeight);
  setLayoutDirection(Qt::LeftToRight);
  setFont(WindowFont());
  CreateControls();
  FitFontToLabels();
  SetTabOrder();
  BindClicks();
  CentreOnScreen();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame's size is known once the window exists: centre that, not just
  // the client area.
  if (!centred_) {
    centred_ = true;
    CentreOnScreen();
  }
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  StatusBar1_ = new QStatusBar(this);
  StatusBar1_->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1_->setGeometry(0, 431, 670, 19);
  StatusBar1_->setSizeGripEnabled(false);

  Memo1_ = new QPlainTextEdit(this);
  Memo1_->setObjectName(QStringLiteral("Memo1"));
  Memo1_->setGeometry(0, 391, 670, 40);
  Memo1_->setReadOnly(true);
  // Nobody can undo in a read-only log, yet its history would keep every
  // appended line and replaced progress line for as long as the window lives.
  Memo1_->setUndoRedoEnabled(false);
  Memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1_->setTabChangesFocus(true);
  Memo1_->setFocusPolicy(Qt::ClickFocus);
  SetAlignment(*Memo1_, Qt::AlignRight, Qt::LeftToRight);

  PageControl1_ = new QTabWidget(this);
  PageControl1_->setObjectName(QStringLiteral("PageControl1"));
  PageControl1_->setGeometry(0, 0, 670, 345);

  struct Page {
    QWidget* TForm1::*member;
    const char* name;
    const char16_t* caption;
  };
  static constexpr Page kPages[] = {
      {&TForm1::TabSheet1_, "TabSheet1", u"Remain Credit"},
      {&TForm1::TabSheet2_, "TabSheet2", u"Send"},
      {&TForm1::TabSheet3_, "TabSheet3", u"Get Status"},
  };
  for (const Page& page : kPages) {
    auto* sheet = new QWidget(PageControl1_);
    sheet->setObjectName(QString::fromLatin1(page.name));
    PageControl1_->addTab(sheet, Text(page.caption));
    this->*page.member = sheet;
  }

  // A labelled edit: the label's right edge sits 3 pixels left of the box,
  // vertically centred on it.
  struct LabelledEdit {
    QLineEdit* TForm1::*member;
    QWidget* TForm1::*page;
    const char* name;
    QRect box;
    const char16_t* label;
    int labelWidth;
    int maxLength;  // 0: no limit
  };
  static const LabelledEdit kEdits[] = {
      {&TForm1::EditSender_, &TForm1::TabSheet1_, "EditSender", {120, 16, 121, 24}, u"Sender No :", 69, 14},
      {&TForm1::EditAPIKey_, &TForm1::TabSheet1_, "EditAPIKey", {120, 48, 377, 24}, u"API Key :", 52, 0},
      {&TForm1::EditReceptor_, &TForm1::TabSheet2_, "EditReceptor", {120, 16, 100, 24}, u"Receptor No :", 79, 11},
      {&TForm1::EditMessageID_, &TForm1::TabSheet3_, "EditMessageID", {120, 16, 100, 24}, u"Message ID :", 75, 11},
  };
  for (const LabelledEdit& entry : kEdits) {
    QWidget* page = this->*entry.page;
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(entry.name));
    edit->setGeometry(entry.box);
    edit->setMaxLength(entry.maxLength > 0 ? entry.maxLength : std::numeric_limits<int>::max());
    auto* label = new QLabel(Text(entry.label), page);
    label->setObjectName(QString::fromLatin1(entry.name) + QStringLiteral("Label"));
    label->setLayoutDirection(Qt::LeftToRight);
    // The layout's widths are those of the Windows Tahoma; the free one is a
    // pixel wider on some captions, so a label grows to the left to show its
    // caption whole. Other faces are fitted by FitFontToLabels instead.
    int labelWidth = entry.labelWidth;
    if (font().families().value(0) == kLayoutFamily)
      labelWidth = std::max(labelWidth, QFontMetrics(font()).horizontalAdvance(label->text()));
    label->setGeometry(entry.box.left() - kLabelGap - labelWidth,
                       entry.box.top() + (entry.box.height() - kLabelHeight) / 2, labelWidth,
                       kLabelHeight);
    label->setBuddy(edit);
    this->*entry.member = edit;
  }
  // Masked on screen; the commands read the text as typed.
  EditAPIKey_->setEchoMode(QLineEdit::Password);

  struct Button {
    QPushButton* TForm1::*member;
    QWidget* TForm1::*page;  // nullptr: on the form itself
    const char* name;
    QRect geometry;
    const char16_t* caption;
  };
  static const Button kButtons[] = {
      {&TForm1::BitBtn3_, &TForm1::TabSheet1_, "BitBtn3", {534, 272, 120, 25}, u"Get Remain Credit"},
      {&TForm1::BitBtn1_, &TForm1::TabSheet2_, "BitBtn1", {534, 272, 120, 25}, u"Send"},
      {&TForm1::BitBtn2_, &TForm1::TabSheet3_, "BitBtn2", {534, 272, 120, 25}, u"Get Status"},
      {&TForm1::BitBtn4_, nullptr, "BitBtn4", {275, 355, 120, 25}, u"Exit"},
  };
  for (const Button& entry : kButtons) {
    QWidget* parent = entry.page ? this->*entry.page : this;
    auto* button = new QPushButton(Text(entry.caption), parent);
    button->setObjectName(QString::fromLatin1(entry.name));
    button->setGeometry(entry.geometry);
    button->setAutoDefault(false);
    this->*entry.member = button;
  }

  Panel1_ = new QLabel(TabSheet1_);
  Panel1_->setObjectName(QStringLiteral("Panel1"));
  Panel1_->setGeometry(472, 216, 185, 41);
  Panel1_->setFrameShape(QFrame::Panel);
  Panel1_->setFrameShadow(QFrame::Raised);
  Panel1_->setLineWidth(1);
  Panel1_->setAlignment(Qt::AlignCenter);

  Label1_ = new QLabel(QStringLiteral("Message :"), TabSheet2_);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setGeometry(57, 48, 59, 16);
  Label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  EditMessage_ = new QPlainTextEdit(TabSheet2_);
  EditMessage_->setObjectName(QStringLiteral("EditMessage"));
  EditMessage_->setGeometry(120, 48, 353, 102);
  EditMessage_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  EditMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EditMessage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  EditMessage_->setTabChangesFocus(true);
  SetAlignment(*EditMessage_, Qt::AlignRight, Qt::RightToLeft);
  // Held as window text from the start: on a system whose code page lacks
  // Persian letters the box shows, and sends, the "?" it holds.
  EditMessage_->setPlainText(FromWindowText(WindowText(Text(kInitialMessage))));

  PageControl1_->setCurrentWidget(TabSheet1_);
}

void TForm1::FitFontToLabels() {
  // The layout's label widths are Tahoma's; a wider face gets the largest
  // pixel size at which no caption is cut off.
  if (font().families().value(0) == kLayoutFamily) return;
  const QList<QLabel*> labels = findChildren<QLabel*>();
  QFont fitted = font();
  for (int size = kFontPixelSize; size > 8; --size) {
    fitted.setPixelSize(size);
    const QFontMetrics metrics(fitted);
    bool fits = true;
    for (const QLabel* label : labels)
      if (metrics.horizontalAdvance(label->text()) > label->width()) fits = false;
    if (fits) break;
  }
  setFont(fitted);
}

void TForm1::SetTabOrder() {
  const std::vector<QWidget*> order = {
      Memo1_,      PageControl1_, EditSender_, EditAPIKey_,    BitBtn3_, EditReceptor_,
      EditMessage_, BitBtn1_,     EditMessageID_, BitBtn2_,   BitBtn4_,
  };
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::BindClicks() {
  struct Binding {
    QPushButton* TForm1::*button;
    void (TForm1::*handler)(QAbstractButton&);
  };
  static constexpr Binding kBindings[] = {
      {&TForm1::BitBtn1_, &TForm1::BitBtn1Click},
      {&TForm1::BitBtn2_, &TForm1::BitBtn2Click},
      {&TForm1::BitBtn3_, &TForm1::BitBtn3Click},
      {&TForm1::BitBtn4_, &TForm1::BitBtn4Click},
  };
  for (const Binding& binding : kBindings) {
    QPushButton* button = this->*binding.button;
    connect(button, &QPushButton::clicked, this,
            [this, button, handler = binding.handler] { (this->*handler)(*button); });
  }
}

void TForm1::CentreOnScreen() {
  const QScreen* shown = screen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

int TForm1::AppendLogLine(const QString& line) {
  Memo1_->appendPlainText(line);
  return Memo1_->document()->blockCount() - 1;
}

void TForm1::ReplaceLogLine(int index, const QString& line) {
  const QTextBlock block = Memo1_->document()->findBlockByNumber(index);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(line);
}

void TForm1::PaintNow() { repaint(); }

// One service command inside its frame: the call on a fresh proxy, whose
// status pair takes the place of the command's progress line.
class TForm1::ServiceCommand final {
 public:
  ServiceCommand(TForm1& form, int progressLine) : form_(form), progressLine_(progressLine) {}
  ServiceCommand(const ServiceCommand&) = delete;
  ServiceCommand& operator=(const ServiceCommand&) = delete;

  // Paints the window, then calls `operation` on a fresh proxy with the status
  // pair 0 and "", and writes the pair it answers as the status line.
  template <typename Operation>
  auto Call(const Operation& operation) {
    int32_t status = 0;
    std::u16string statusMessage;
    form_.PaintNow();
    // The build's settings, in description mode: the window has no options.
    const std::shared_ptr<v1Soap> service = CreateServiceProxy(ServiceOptions{});
    auto result = operation(*service, status, statusMessage);
    form_.ReplaceLogLine(progressLine_, StatusLine(status, statusMessage));
    return result;
  }

 private:
  TForm1& form_;
  const int progressLine_;
};

void TForm1::RunServiceCommand(QAbstractButton& button,
                               const std::function<void(ServiceCommand&)>& steps,
                               const std::function<void()>& afterEnabled) {
  RunCommand(
      button,
      [&] {
        ServiceCommand command(*this, AppendLogLine(Text(kProgressText)));
        steps(command);
      },
      afterEnabled);
}

void TForm1::BitBtn1Click(QAbstractButton& sender) {
  RunServiceCommand(sender, [&](ServiceCommand& command) {
    const std::u16string senderNumber = TrimmedWide(*EditSender_);
    const std::u16string apiKey = TrimmedWide(*EditAPIKey_);
    const std::string message = BuildMessage(MessageLines(*EditMessage_));
    const ArrayOfString receptor{ToWide(WindowText(EditReceptor_->text()))};
    command.Call([&](v1Soap& service, int32_t& status, std::u16string& statusMessage) {
      return service.SendSimpleByApikey(apiKey, senderNumber, ToWide(message), receptor, 0, 1,
                                        status, statusMessage);
    });
  });
}

void TForm1::BitBtn2Click(QAbstractButton& sender) {
  RunServiceCommand(sender, [&](ServiceCommand& command) {
    const std::u16string apiKey = TrimmedWide(*EditAPIKey_);
    const ArrayOfLong messageId{ParseMessageId(WindowText(EditMessageID_->text()))};
    const ArrayOfInt states =
        command.Call([&](v1Soap& service, int32_t& status, std::u16string& statusMessage) {
          return service.GetStatusByApikey(apiKey, messageId, status, statusMessage);
        });
    for (int32_t state : states) AppendLogLine(QString::number(state));
  });
}

void TForm1::BitBtn3Click(QAbstractButton& sender) {
  int64_t credit = 0;
  RunServiceCommand(
      sender,
      [&](ServiceCommand& command) {
        const std::u16string apiKey = TrimmedWide(*EditAPIKey_);
        credit = command.Call([&](v1Soap& service, int32_t& status, std::u16string& statusMessage) {
          return service.RemainCreditByApiKey(apiKey, status, statusMessage);
        });
      },
      // The panel shows the credit once the button is usable again.
      [&] {
        Panel1_->setText(QStringLiteral("Remain Credit : ") + FromWindowText(IntegerText(credit)) +
                         QStringLiteral(" Rial(s)"));
      });
}

void TForm1::BitBtn4Click(QAbstractButton& /*sender*/) { close(); }

}  // namespace tolumbra
