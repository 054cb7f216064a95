#include "campaign/preview.h"

#include "platform/utf.h"

namespace tolumbra::campaign {

int64_t RoomInLastPart(std::string_view text) {
  // Counted by the parts rule itself, so that a character that would be
  // split between two parts (an escaped one, a surrogate pair) is reckoned
  // as it is sent: the largest run of one-unit letters that keeps the count.
  const std::u16string units = Utf8ToUtf16(text);
  const int64_t parts = CountParts(std::u16string_view(units)).parts;
  auto fits = [&](int64_t more) {
    std::u16string longer = units;
    longer.append(static_cast<size_t>(more), u'a');
    return CountParts(std::u16string_view(longer)).parts == parts;
  };
  // A part holds at most 160 units: the answer is below that.
  int64_t low = 0, high = 160;
  while (low < high) {
    const int64_t mid = (low + high + 1) / 2;
    if (fits(mid))
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

}  // namespace tolumbra::campaign
