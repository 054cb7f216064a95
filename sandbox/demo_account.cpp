/*
 * Puts one account into the sandbox state and then three received texts addressed to its line,
 * each dated by subtracting its age from the caller's clock value.
 */
#include "sandbox/demo_account.h"

namespace tolumbra::sandbox {

void AddDemoAccount(SandboxState& state, int64_t now, int64_t credit) {
  state.AddAccount({std::u16string(kDemoApiKey), std::u16string(kDemoUserName),
                    std::u16string(kDemoPassword), credit});
  const std::u16string line(kDemoLine);
  struct Seed {
    std::u16string_view sender;
    std::u16string_view text;
    int64_t secondsAgo;
  };
  // Oldest first: with `now` at 10000 the dates are 2800, 6400 and 9400. The second text has <, >
  // and &, which XML must escape.
  constexpr Seed kSeeds[] = {
      {u"09121234567", u"سلام، این یک پیام آزمایشی است", 7200},
      {u"09359876543", u"Meeting moved to 10:30 <room B> & bring slides", 3600},
      {u"09191112233", u"Thanks!", 600},
  };
  for (const auto& seed : kSeeds)
    state.AddIncoming(kDemoApiKey, {0, std::u16string(seed.text), std::u16string(seed.sender),
                                    line, now - seed.secondsAgo});
}

}  // namespace tolumbra::sandbox
