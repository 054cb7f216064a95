#pragma once

// The campaign window's error message and its questions. Tests put handlers
// in place of the modal boxes.

#include <QString>

#include <functional>

class QWidget;

namespace tolumbra::campaign_window {

// One message box with `text` (the library's own words).
void ShowError(QWidget* parent, const QString& text);
// Yes or no; false unless the operator says yes.
bool Confirm(QWidget* parent, const QString& question);

void SetErrorHandler(std::function<void(const QString&)> handler);
void SetConfirmHandler(std::function<bool(const QString&)> handler);

}  // namespace tolumbra::campaign_window
