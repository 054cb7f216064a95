// Start-up: the application and its one window. The program takes no
// arguments and reads no configuration; Qt is given only the program name.

#include <QApplication>

#include "ui/error_box.h"
#include "ui/main_form.h"

int main(int /*argc*/, char** argv) {
  static char programName[] = "tolumbra-sms";
  int qtArgc = 1;
  char* qtArgv[] = {argv[0] ? argv[0] : programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QString::fromUtf16(tolumbra::kApplicationTitle));

  tolumbra::TForm1 form;
  form.show();
  return QApplication::exec();
}
