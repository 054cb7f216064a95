#pragma once

// What the campaign commands' Bind functions share: CLI11 checks that refuse
// a value in the tool's words, the help's defaults from the campaign's
// limits, and the option groups more than one command takes.

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "campaign/limits.h"
#include "cli/campaign_args.h"

namespace tolumbra::cli {

// A check's refusal is the whole message: the parser drops the option name
// CLI11 puts before it. WholeIn and Reading change the text CLI11 converts:
// they go in with transform(), not check().

// A whole decimal number within `range` ("010" is ten; "0x10", "$10" are refused).
CLI::Validator WholeIn(std::string_view name, campaign::limits::WholeRange range);
// A decimal number within `range` (no "inf", "nan" or hexadecimal).
CLI::Validator NumberIn(std::string_view name, campaign::limits::NumberRange range);
// Turns the text into what CLI11 then converts, or refuses it with `refusal`.
CLI::Validator Reading(std::function<std::optional<std::string>(const std::string&)> read,
                       std::string refusal);

// "receivers per call (default 100)", the default as the library has it.
std::string WithDefault(std::string_view help, double value);

// A flag, refusing "--flag=value".
CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& value, std::string help);

// Seconds on the line, a duration in `value`.
CLI::Option* AddSeconds(CLI::App& app, const std::string& name,
                        std::optional<std::chrono::steady_clock::duration>& value,
                        campaign::limits::NumberRange range, std::string help);

// --batch, --parallel, --rate and --give-up-after.
void BindRunArgs(CLI::App& app, RunArgs& run);
// --retarget URL.
void BindRetarget(CLI::App& app, std::optional<std::string>& retarget);

}  // namespace tolumbra::cli
