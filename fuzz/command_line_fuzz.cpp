// The tool's command line from any arguments (NUL-separated in the input):
// the parser either gives a line or refuses it with a usage error (anything
// else escapes and fails), and never quotes the value of an unknown option,
// which may be a secret.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t at = 0; at <= input.size() && args.size() < 64;) {
    size_t end = input.find('\0', at);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  try {
    tolumbra::cli::ParseToolLine(args);
  } catch (const tolumbra::cli::UsageError& e) {
    // An unknown option is named without what follows its "=".
    constexpr std::string_view kUnknown = "unknown option '";
    if (e.Message().starts_with(kUnknown) &&
        e.Message().find('=', kUnknown.size()) != std::string::npos)
      std::abort();
  }
  return 0;
}
