#pragma once

#include <string>

namespace tolumbra::cli {

// The --help text: usage, the operations with their parameters (from the
// contract's tables) and the options (from the option table).
std::string HelpText();

// The line that follows every usage error.
inline constexpr const char* kHelpHint = "Try 'tolumbra --help' for more information.";

}  // namespace tolumbra::cli
