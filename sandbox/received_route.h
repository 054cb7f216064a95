#pragma once

// GET /sandbox/received: every message the sandbox accepted, one
// "MESSAGEID RECEIVER" line each, for tests that check nothing arrived twice.
// Answered to loopback peers only; anyone else gets 403.

#include <string_view>

namespace httplib {
class Server;
}

namespace tolumbra::sandbox {

class SandboxState;

inline constexpr std::string_view kReceivedPath = "/sandbox/received";

void AddReceivedRoute(httplib::Server& server, SandboxState& state);

// 127.0.0.0/8, ::1 and their IPv4-mapped forms.
bool IsLoopbackAddress(std::string_view address);

}  // namespace tolumbra::sandbox
