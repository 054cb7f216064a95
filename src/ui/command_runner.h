#pragma once

#include <functional>

class QWidget;

namespace tolumbra {

// Runs one button's command so that no exception crosses the event loop: a
// busy cursor shows while it runs; afterwards the button is enabled again and
// an escaped error goes to the error box (EAbort silently ends the command).
void RunCommand(QWidget& button, const std::function<void()>& command) noexcept;

}  // namespace tolumbra
