#include "campaign_window/window_dialogs.h"

#include <QMessageBox>

namespace tolumbra::campaign_window {

namespace {
std::function<void(const QString&)>& ErrorHandler() {
  static std::function<void(const QString&)> handler;
  return handler;
}
std::function<bool(const QString&)>& ConfirmHandler() {
  static std::function<bool(const QString&)> handler;
  return handler;
}
}  // namespace

void ShowError(QWidget* parent, const QString& text) {
  if (ErrorHandler()) return ErrorHandler()(text);
  QMessageBox::critical(parent, QObject::tr("Tolumbra Campaigns"), text);
}

bool Confirm(QWidget* parent, const QString& question) {
  if (ConfirmHandler()) return ConfirmHandler()(question);
  return QMessageBox::question(parent, QObject::tr("Tolumbra Campaigns"), question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void SetErrorHandler(std::function<void(const QString&)> handler) {
  ErrorHandler() = std::move(handler);
}
void SetConfirmHandler(std::function<bool(const QString&)> handler) {
  ConfirmHandler() = std::move(handler);
}

}  // namespace tolumbra::campaign_window
