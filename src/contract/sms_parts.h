#pragma once

// How many SMS parts a text takes. A text written wholly in the GSM 7-bit
// default alphabet goes as septets: 160 in one part, 153 in each part of a
// split text (the rest of each part carries the header that joins them); a
// character of the alphabet's extension table takes two septets, its escape
// and itself. Any other text goes as UCS-2: 70 units in one part, 67 when
// split; a character outside the Basic Multilingual Plane takes two.

#include <cstdint>
#include <string_view>

namespace tolumbra {

struct SmsParts {
  int64_t parts = 1;  // an empty text is still one message
  int64_t units = 0;  // septets (GSM) or UTF-16 units (UCS-2)
  bool gsm = true;    // the GSM 7-bit alphabet, or UCS-2
};

// `text` is UTF-8; an invalid sequence counts as U+FFFD, so as UCS-2.
SmsParts CountParts(std::string_view text);
// `text` is UTF-16; an unpaired surrogate is one UCS-2 unit.
SmsParts CountParts(std::u16string_view text);

}  // namespace tolumbra
