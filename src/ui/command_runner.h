#pragma once

#include <functional>

class QWidget;

namespace tolumbra {

// Runs one button's command so that no exception crosses the event loop: the
// button is disabled and a busy cursor shows while it runs; afterwards the
// button is enabled again, then `afterEnabled` runs if the command succeeded,
// and an escaped error goes to the error box (EAbort silently ends the command).
void RunCommand(QWidget& button, const std::function<void()>& command,
                const std::function<void()>& afterEnabled = {}) noexcept;

}  // namespace tolumbra
