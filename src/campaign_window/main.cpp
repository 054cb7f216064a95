// tolumbra-campaigns: the campaign window.

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <memory>

#include "campaign_window/campaign_window.h"
#include "campaign_window/translation.h"

namespace {

const char* const kLanguageKey = "window/language";

using tolumbra::campaign_window::CampaignWindow;

// A window in the language in force; a language picked from its menu is
// kept in the settings and the window made again in it, where it stood.
void ShowWindow(std::unique_ptr<CampaignWindow>& window) {
  auto made = std::make_unique<CampaignWindow>();
  if (window) made->setGeometry(window->geometry());
  made->onLanguageChosen = [&window](const QString& language) {
    QSettings().setValue(kLanguageKey, language);
    tolumbra::campaign_window::UseLanguage(language);
    QTimer::singleShot(0, [&window] { ShowWindow(window); });
  };
  made->show();
  window = std::move(made);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tolumbra"));
  QApplication::setApplicationName(QStringLiteral("Tolumbra Campaigns"));
  QApplication::setDesktopFileName(QStringLiteral("com.tolumbra.Campaigns"));
  // TOLUMBRA_LANGUAGE=fa or en overrides the settings and the locale.
  const QString language = qEnvironmentVariableIsSet("TOLUMBRA_LANGUAGE")
                               ? qEnvironmentVariable("TOLUMBRA_LANGUAGE")
                               : QSettings().value(kLanguageKey).toString();
  tolumbra::campaign_window::UseLanguage(language);
  std::unique_ptr<CampaignWindow> window;
  ShowWindow(window);
  // A receivers file named on the command line (or opened from the desktop).
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) window->SetReceiversFile(args.at(1));
  return QApplication::exec();
}
