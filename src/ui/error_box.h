#pragma once

// The application's error box: how an error that escapes a command reaches the
// operator.

#include <exception>
#include <functional>
#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

namespace tolumbra {

// Application title: task bar and caption of every error box.
inline constexpr char16_t kApplicationTitle[] = u"Tolumbra Soap SMS";

// The text shown for an error message: "." is appended when the message is
// not empty and its last character's code is above that of "." (46).
QString ErrorBoxText(const QString& message);

// The modal box for a text: stop icon, one OK button, the application title
// as caption. A text longer than half the screen's height is cut short with
// an ellipsis.
std::unique_ptr<QMessageBox> CreateErrorBox(const QString& text, QWidget* parent = nullptr);

// What showing a box does; receives the final text. The default runs the box
// of CreateErrorBox modally over the active window. An empty handler restores
// the default. Tests replace it to capture what would be shown.
using ErrorBoxHandler = std::function<void(const QString& text)>;
void SetErrorBoxHandler(ErrorBoxHandler handler);

// Shows a message under the "." rule.
void ShowErrorBox(const QString& message);

// Shows an escaped error: EAbort shows nothing, a tolumbra::Exception its
// message, another std::exception its what().
void ShowEscapedError(std::exception_ptr error);

}  // namespace tolumbra
