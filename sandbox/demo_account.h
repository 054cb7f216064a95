#pragma once

// The account the demo logs in with, and the texts waiting in its inbox.

#include <cstdint>
#include <string_view>

#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

inline constexpr std::u16string_view kDemoApiKey = u"demo-key-0001";
inline constexpr std::u16string_view kDemoUserName = u"demo";
inline constexpr std::u16string_view kDemoPassword = u"demo";
inline constexpr int64_t kDemoCredit = 50000;  // Rials
inline constexpr std::u16string_view kDemoLine = u"10004346";

// Adds the demo account with a few received texts, dated shortly before `now`.
void AddDemoAccount(SandboxState& state, int64_t now, int64_t credit = kDemoCredit);

}  // namespace tolumbra::sandbox
