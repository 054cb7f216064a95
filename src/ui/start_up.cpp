/*
 * Gives the application its name, window icon and desktop file name.
 */
#include "ui/start_up.h"

#include <QApplication>
#include <QIcon>

#include "ui/error_box.h"

namespace tolumbra {

void SetUpApplication() {
  QApplication::setApplicationName(QString::fromUtf16(kApplicationTitle));
  QIcon icon;
  // Both "%1" marks take the size, so 16 gives ":/icons/16x16/com.tolumbra.Sms.png".
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/com.tolumbra.Sms.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.tolumbra.Sms"));
}

}  // namespace tolumbra
