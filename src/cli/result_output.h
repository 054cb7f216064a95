#pragma once

// What the tool prints for a call that returned: the result, then the status.
//
// Lines: one line per array item (ApiReceive records as tab-separated fields
// messageid, message, sender, receptor, date, and the date once more as UTC
// ISO 8601), a scalar on one line, then "%d %s" of status code and status
// text. Texts are printed as received, control characters escaped
// (PrintableText).
// JSON: {"result":...,"status":N,"statusmessage":"..."} on one line
// (json_output.h), ApiReceive records as objects of their five fields.
//
// Received texts are the service's data and are never masked: masking a value
// that happens to contain a secret would print a different value.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/operation_calls.h"

namespace tolumbra::cli {

struct CallOutcome {
  CallResult result;
  int32_t status = 0;
  std::u16string statusmessage;
};

// Unix seconds as "YYYY-MM-DDThh:mm:ssZ"; empty when the year does not fit.
std::string UtcIsoDate(int64_t unixSeconds);

void WriteLines(std::ostream& out, const CallOutcome& outcome);
// Taken by value: a caller that moves its outcome in lets its texts go as
// they are written.
void WriteJson(std::ostream& out, CallOutcome outcome);

}  // namespace tolumbra::cli
