// Renders the main window as it starts, one page per image:
//   tolumbra_window_snapshot OUT.png [PAGE]
// PAGE is 0 (Remain Credit, the default), 1 (Send) or 2 (Get Status).

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

#include "ui/error_box.h"
#include "ui/main_form.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [PAGE]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(tolumbra::kApplicationTitle));
  tolumbra::TForm1 form;
  if (argc > 2)
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(std::atoi(argv[2]));
  form.show();
  QApplication::processEvents();
  return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
