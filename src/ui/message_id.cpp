/*
 * Turns typed text into a 64-bit identifier; the trimmed text is parsed and named on failure.
 */
#include "ui/message_id.h"

#include "platform/integer_text.h"
#include "platform/trim.h"

namespace tolumbra {

int64_t ParseMessageId(std::string_view typed) {
  std::string_view trimmed = Trim(typed);
  int64_t value = 0;
  if (!TryParseInteger(trimmed, 64, value)) ThrowInvalidInteger(trimmed);
  return value;
}

}  // namespace tolumbra
