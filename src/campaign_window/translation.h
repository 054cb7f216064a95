#pragma once

// The languages the campaign window speaks: English as written, and
// Persian from the translation built into the program, laid out right to
// left.

#include <QString>
#include <QStringList>

namespace tolumbra::campaign_window {

// "en" and "fa".
QStringList Languages();

// Puts `language` in force for the windows made from now on ("": the
// system locale's, English where no translation fits): the translation and
// the layout direction. Returns the language in force.
QString UseLanguage(const QString& language);

}  // namespace tolumbra::campaign_window
