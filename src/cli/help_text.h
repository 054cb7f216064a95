#pragma once

#include <string>
#include <string_view>

namespace tolumbra::cli {

// The --help text: usage, the operations with their parameters (from the
// contract's tables) and the options (from the option table).
std::string HelpText();

// One option of a help text: "  NAME VALUE" and its help, wrapped, in the
// help column.
void AppendOptionHelp(std::string& text, std::string_view name, std::string_view valueName,
                      std::string_view help);

// The line that follows every usage error.
inline constexpr const char* kHelpHint = "Try 'tolumbra --help' for more information.";

}  // namespace tolumbra::cli
