#include "ui/command_runner.h"

#include <exception>

#include <QApplication>
#include <QWidget>

#include "ui/error_box.h"

namespace tolumbra {

namespace {

class BusyCursor final {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

void RunCommand(QWidget& button, const std::function<void()>& command) noexcept {
  std::exception_ptr escaped;
  {
    BusyCursor busy;
    try {
      command();
    } catch (...) {
      escaped = std::current_exception();
    }
  }
  // The box comes after the cursor is back and the button usable again.
  button.setEnabled(true);
  ShowEscapedError(escaped);
}

}  // namespace tolumbra
