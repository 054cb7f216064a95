#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

std::unique_ptr<QMessageBox> CreateErrorBox(const QString& text, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical,
                                           QString::fromUtf16(kApplicationTitle), text,
                                           QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("ErrorBox"));
  // A message can carry text from the server (a fault string, a status text);
  // it is shown as the characters it holds, never read as markup.
  box->setTextFormat(Qt::PlainText);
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
