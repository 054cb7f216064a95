// Renders the window after a Get Remain Credit against an in-process sandbox:
//   tolumbra_credit_snapshot OUT.png
// (docs/window-credit.png is made with it.)

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "contract/settings.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"
#include "ui/error_box.h"
#include "ui/main_form.h"

int main(int argc, char** argv) {
  using namespace tolumbra;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(kApplicationTitle));
  sandbox::SandboxState state;
  sandbox::AddDemoAccount(state, sandbox::SandboxState::SystemClock());
  sandbox::SandboxServer server(state, std::string(sandbox::kDefaultServiceNamespace));
  // Port 0 lets the system choose a free port; the number Start returns goes into the service URL.
  const int port = server.Start("127.0.0.1", 0);
  Settings::Instance().SetServiceNamespace(std::string(sandbox::kDefaultServiceNamespace));
  // The settings must point at the sandbox before the click below sends its request.
  Settings::Instance().SetServiceUrl("http://127.0.0.1:" + std::to_string(port));

  TForm1 form;
  form.show();
  auto* key = form.findChild<QLineEdit*>(QStringLiteral("EditAPIKey"));
  key->setText(QString::fromUtf16(sandbox::kDemoApiKey.data(), sandbox::kDemoApiKey.size()));
  // Calls the button's handler directly, as app.exec() is never run; processEvents then delivers
  // pending events, such as repaints, before the window is grabbed.
  form.BitBtn3Click(*form.findChild<QPushButton*>(QStringLiteral("BitBtn3")));
  QApplication::processEvents();
  // QPixmap::save takes the image format from the file suffix and returns false on failure, which
  // gives exit status 1.
  return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
