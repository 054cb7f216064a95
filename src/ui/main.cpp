// Start-up: the application and its one window. The program reads no
// configuration and takes one argument only, --version, which prints the
// build's version and settings instead of opening the window; Qt is given
// only the program name.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "contract/settings.h"
#include "ui/error_box.h"
#include "ui/main_form.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(tolumbra::VersionText("tolumbra-sms").c_str(), stdout);
    return 0;
  }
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
