/*
 * Switches the whole application between English and Persian. UseLanguage settles on a language,
 * loads its translators, puts them in place of the former ones and sets the layout direction to
 * match.
 */
#include "campaign_window/translation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tolumbra::campaign_window {

namespace {

// Slot 0 holds the window's own translator, slot 1 Qt's; the static array keeps them alive while
// installed.
std::unique_ptr<QTranslator>& Installed(int which) {
  static std::unique_ptr<QTranslator> translators[2];
  return translators[which];
}

void Replace(int which, std::unique_ptr<QTranslator> translator) {
  auto& installed = Installed(which);
  // Removed before the assignment below destroys it. A null translator just empties the slot,
  // which is how English is set.
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed = std::move(translator);
  if (installed) QCoreApplication::installTranslator(installed.get());
}

}  // namespace

QStringList Languages() { return {QStringLiteral("en"), QStringLiteral("fa")}; }

QString UseLanguage(const QString& language) {
  QString chosen = language;
  if (chosen.isEmpty())
    chosen = QLocale().language() == QLocale::Persian ? QStringLiteral("fa") : QStringLiteral("en");
  // An unlisted code such as "de" becomes "en".
  if (!Languages().contains(chosen)) chosen = QStringLiteral("en");
  std::unique_ptr<QTranslator> own, qt;
  if (chosen != QLatin1String("en")) {
    own = std::make_unique<QTranslator>();
    if (!own->load(QStringLiteral(":/i18n/tolumbra-campaigns_%1.qm").arg(chosen))) {
      own.reset();
      chosen = QStringLiteral("en");
    } else {
      // Qt's own dialogs (file dialogs, message box buttons), where installed.
      qt = std::make_unique<QTranslator>();
      // Failing here leaves only Qt's own texts untranslated; the chosen language stands.
      if (!qt->load(QStringLiteral("qtbase_%1").arg(chosen),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qt.reset();
    }
  }
  Replace(0, std::move(own));
  Replace(1, std::move(qt));
  QApplication::setLayoutDirection(chosen == QLatin1String("fa") ? Qt::RightToLeft
                                                                  : Qt::LeftToRight);
  return chosen;
}

}  // namespace tolumbra::campaign_window
