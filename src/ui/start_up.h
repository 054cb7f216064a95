#pragma once

// What the program sets up before its window: the application's name and
// icon. The program and the start benchmarks share it, so both start alike.

namespace tolumbra {

// Call once the QApplication exists. The icon's images come from the
// resource the program links (tolumbra_icon).
void SetUpApplication();

}  // namespace tolumbra
