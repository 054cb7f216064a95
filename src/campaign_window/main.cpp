// tolumbra-campaigns: the campaign window.

#include <QApplication>

#include "campaign_window/campaign_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tolumbra"));
  QApplication::setApplicationName(QStringLiteral("Tolumbra Campaigns"));
  QApplication::setDesktopFileName(QStringLiteral("com.tolumbra.Campaigns"));
  tolumbra::campaign_window::CampaignWindow window;
  window.show();
  return QApplication::exec();
}
