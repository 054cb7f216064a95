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

// The error that escapes `step`, if any.
std::exception_ptr Escaped(const std::function<void()>& step) noexcept {
  try {
    step();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

void RunCommand(QWidget& button, const std::function<void()>& command,
                const std::function<void()>& afterEnabled) noexcept {
  button.setEnabled(false);
  std::exception_ptr escaped;
  {
    BusyCursor busy;
    escaped = Escaped(command);
  }
  // The box comes after the cursor is back and the button usable again.
  button.setEnabled(true);
  if (!escaped && afterEnabled) escaped = Escaped(afterEnabled);
  ShowEscapedError(escaped);
}

}  // namespace tolumbra
