#pragma once

// What the window's pages share: text between Qt and the campaign library
// (UTF-8), widgets named as tests find them, and the settings key of the
// recent journals.

#include <QString>
#include <QWidget>

#include <string>

namespace tolumbra::campaign_window {

inline const char* const kRecentJournalsKey = "journals/recent";

inline QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }
inline std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace tolumbra::campaign_window
