#pragma once

// GET /sandbox/received: every message the sandbox accepted, one
// "MESSAGEID RECEIVER unixdate=N SENDER TEXT" line each (SandboxState::
// ReceivedList), for tests that check nothing arrived twice.
// Answered to loopback peers only; anyone else gets 403.

#include <string>
#include <string_view>

namespace tolumbra::sandbox {

class SandboxState;

inline constexpr std::string_view kReceivedPath = "/sandbox/received";

struct PlainAnswer {
  int httpStatus = 200;
  std::string body;  // text/plain; charset=utf-8
};

// The answer to a peer at `peerAddress`, an IP literal.
PlainAnswer ReceivedAnswer(const SandboxState& state, std::string_view peerAddress);

// 127.0.0.0/8, ::1 and their IPv4-mapped forms.
bool IsLoopbackAddress(std::string_view address);

}  // namespace tolumbra::sandbox
