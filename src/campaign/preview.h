#pragma once

// The filled text of a row about to be sent, with the SMS parts it takes
// and how much more fits before it takes one more.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contract/sms_parts.h"

namespace tolumbra::campaign {

struct PreviewRow {
  int64_t line = 0;
  std::string receiver;               // what is sent: its digits, a leading "+" kept
  std::string text;                   // as it goes, its fields filled
  std::optional<std::string> sender;  // the row's own
  SmsParts parts;
  // Units (septets or UTF-16 units) of one more character each that still
  // fit in `parts.parts` parts.
  int64_t room = 0;
};

// The one-unit characters that can follow `text` before it takes one more
// part: what is left of its last part.
int64_t RoomInLastPart(std::string_view text);

}  // namespace tolumbra::campaign
