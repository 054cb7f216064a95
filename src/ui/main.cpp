// Start-up: the application and its one window. The program takes no
// arguments and reads no configuration; Qt is given only the program name.

#include <QApplication>
#include <QIcon>

#include "ui/error_box.h"
#include "ui/main_form.h"

int main(int /*argc*/, char** argv) {
  static char programName[] = "tolumbra-sms";
  int qtArgc = 1;
  char* qtArgv[] = {argv[0] ? argv[0] : programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QString::fromUtf16(tolumbra::kApplicationTitle));
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/com.tolumbra.Sms.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.tolumbra.Sms"));

  tolumbra::TForm1 form;
  form.show();
  return QApplication::exec();
}
