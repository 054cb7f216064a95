#pragma once

#include <QString>
#include <QStringList>

#include "qt_printers.h"
#include "ui/error_box.h"

namespace tolumbra {

// Records what the error box would show, for as long as it lives.
class ErrorBoxCapture final {
 public:
  ErrorBoxCapture() {
    SetErrorBoxHandler([this](const QString& text) { shown_.append(text); });
  }
  ~ErrorBoxCapture() { SetErrorBoxHandler({}); }
  ErrorBoxCapture(const ErrorBoxCapture&) = delete;
  ErrorBoxCapture& operator=(const ErrorBoxCapture&) = delete;

  const QStringList& Shown() const { return shown_; }

 private:
  QStringList shown_;
};

}  // namespace tolumbra
