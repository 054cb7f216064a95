#include "ui/error_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>

#include "platform/exception.h"

namespace tolumbra {

namespace {

void RunModalErrorBox(const QString& text) {
  std::unique_ptr<QMessageBox> box = CreateErrorBox(text, QApplication::activeWindow());
  box->exec();
}

ErrorBoxHandler& Handler() {
  static ErrorBoxHandler handler = RunModalErrorBox;
  return handler;
}

// A message is as long as the server makes it (a fault string of a million
// characters would take seconds to lay out and push OK off the screen). The
// box shows the lines that fit in half the screen's height, laid out as the
// box wraps them (at word boundaries, long words anywhere) but narrower, so
// the measure errs on the short side, and ends them with an ellipsis.
QString Screenful(const QString& text, const QFont& font, const QRect& screen) {
  const QFontMetrics metrics(font);
  const int width = std::max(100, std::min(screen.width() / 2, 500) - 100);
  const int height = std::max(metrics.lineSpacing(), screen.height() / 2);
  // No more characters fit than one per pixel of every line; longer texts
  // are never laid out whole.
  const qsizetype most = qsizetype{height / std::max(1, metrics.lineSpacing()) + 1} * (width + 1);
  QString measured = text.left(most);
  // Line breaks as the layout knows them, one for one, so positions stay.
  for (QChar& c : measured)
    if (c == u'\n' || c == u'\r') c = QChar::LineSeparator;

  QTextLayout layout(measured, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal used = 0;
  qsizetype fitting = 0;
  bool whole = true;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (used + line.height() > height) {
      whole = false;
      break;
    }
    used += line.height();
    fitting = line.textStart() + line.textLength();
  }
  layout.endLayout();
  if (whole && text.size() <= most) return text;
  if (fitting > 0 && text.at(fitting - 1).isHighSurrogate()) --fitting;  // never half a character
  return text.left(fitting) + QChar(0x2026);
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

std::unique_ptr<QMessageBox> CreateErrorBox(const QString& text, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical,
                                           QString::fromUtf16(kApplicationTitle), QString(),
                                           QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("ErrorBox"));
  // A message can carry text from the server (a fault string, a status text);
  // it is shown as the characters it holds, never read as markup.
  box->setTextFormat(Qt::PlainText);
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  box->setText(screen != nullptr ? Screenful(text, box->font(), screen->availableGeometry()) : text);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

void SetErrorBoxHandler(ErrorBoxHandler handler) {
  Handler() = handler ? std::move(handler) : ErrorBoxHandler(RunModalErrorBox);
}

void ShowErrorBox(const QString& message) { Handler()(ErrorBoxText(message)); }

void ShowEscapedError(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // The silent abort: the operator cancelled, nothing to say.
  } catch (const std::exception& e) {
    // what() of every tolumbra::Exception is its message as UTF-8.
    ShowErrorBox(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowErrorBox(QStringLiteral("Unknown error"));
  }
}

}  // namespace tolumbra
