#pragma once

// The campaign's target and the tool's options that name one: the start
// records what its options say, later runs take it from the journal and
// refuse options that name another, unless --retarget says to move.

#include <string>

#include "campaign/target.h"
#include "cli/command_line.h"

namespace tolumbra::cli {

// The target the options name, defaults filled in from the build's settings.
campaign::Target TargetOf(const CommandLine& options);

// Fails with Exception, naming both addresses, when an option given names
// something other than the recorded target.
void CheckSameTarget(const CommandLine& options, const campaign::Target& recorded,
                     const std::string& journal);

// The recorded target moved to the service at `url`: the description or the
// endpoint at their usual places there, unless the options name them; the
// options' namespace, service and port where given.
campaign::Target Retargeted(const campaign::Target& recorded, const std::string& url,
                            const CommandLine& options);

// The options that make the calls go to `target`.
void UseTarget(CommandLine& options, const campaign::Target& target);

}  // namespace tolumbra::cli
