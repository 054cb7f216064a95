// Start-up: the application and its one window. The program reads no
// configuration and takes one argument only, --version, which prints the
// build's version and settings instead of opening the window; Qt is given
// only the program name.

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "contract/settings.h"
#include "ui/main_form.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(tolumbra::VersionText("tolumbra-sms").c_str(), stdout);
    return 0;
  }
  static char programName[] = "tolumbra-sms";
  int qtArgc = 1;
  char* qtArgv[] = {argv[0] ? argv[0] : programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  tolumbra::SetUpApplication();
  tolumbra::TForm1 form;
  form.show();
  return QApplication::exec();
}
