#pragma once

// What the tool prints for a call that returned: the result, then the status.
//
// Lines: one line per array item (ApiReceive records as tab-separated fields
// messageid, message, sender, receptor, date), a scalar on one line, then
// "%d %s" of status code and status text.
// JSON: {"result":...,"status":N,"statusmessage":"..."} on one line, 64-bit
// integers written exactly.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/operation_calls.h"
#include "cli/secret_mask.h"

namespace tolumbra::cli {

struct CallOutcome {
  CallResult result;
  int32_t status = 0;
  std::u16string statusmessage;
};

// A JSON string literal, quotes included: '"', '\' and control characters
// escaped (controls as \uXXXX), other characters as UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string JsonString(std::u16string_view text);

// Texts from the answer pass through `mask` too: a service that echoes a
// secret must not make the tool print it.
void WriteLines(std::ostream& out, const CallOutcome& outcome, const SecretMask& mask);
void WriteJson(std::ostream& out, const CallOutcome& outcome, const SecretMask& mask);

}  // namespace tolumbra::cli
