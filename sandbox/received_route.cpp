/*
 * Decides by the peer's address text alone whether to hand out the state's received list or a
 * refusal.
 */
#include "sandbox/received_route.h"

#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

bool IsLoopbackAddress(std::string_view address) {
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  return address == "::1" || address.starts_with("127.");
}

PlainAnswer ReceivedAnswer(const SandboxState& state, std::string_view peerAddress) {
  // An empty address, PeerAddress's result on failure, matches no loopback form and so gets 403.
  if (!IsLoopbackAddress(peerAddress))
    return {403, "403 Forbidden: the received list is for loopback peers only\n"};
  return {200, state.ReceivedList()};
}

}  // namespace tolumbra::sandbox
