#pragma once

#include <string>
#include <string_view>

namespace tolumbra::cli {

// The parts of the --help text around its options (which the parser writes
// from its definitions): usage and the operations with their parameters
// (from the contract's tables) before, modes and exit statuses after.
std::string HelpHead();
std::string_view HelpFooter();

// One option of a help text: "  NAME VALUE" and its help, wrapped, in the
// help column.
void AppendOptionHelp(std::string& text, std::string_view name, std::string_view valueName,
                      std::string_view help);

// The line that follows every usage error.
inline constexpr const char* kHelpHint = "Try 'tolumbra --help' for more information.";

}  // namespace tolumbra::cli
