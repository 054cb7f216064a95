#pragma once

// Where the service URL of a run comes from: --service-url, else the
// TOLUMBRA_SERVICE_URL environment variable, else the build's setting.

#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/environment.h"
#include "cli/secret_mask.h"

namespace tolumbra::cli {

inline constexpr const char* kServiceUrlVariable = "TOLUMBRA_SERVICE_URL";

// Fills cl.serviceUrl from the environment when the line gave none; an empty
// variable counts as unset.
void TakeServiceUrlFromEnvironment(CommandLine& cl, const Environment& env);

// The name a message gives the service URL's source: "--service-url" or
// "TOLUMBRA_SERVICE_URL".
std::string_view ServiceUrlSourceName(const CommandLine& cl);

// "service URL: URL (from --service-url)", "(from TOLUMBRA_SERVICE_URL)" or
// "(the build's)", credentials in the URL masked; no line break.
std::string ServiceUrlInEffect(const CommandLine& cl);

// `tolumbra --version`: the version, the service URL in effect with where
// it came from, and the namespace in effect.
std::string ToolVersionText(const CommandLine& cl);

}  // namespace tolumbra::cli
