/*
 * Registers a GET handler that checks the peer's address text before it asks the state for its
 * list. The handler keeps a reference, so the state must outlive the server's request handling.
 */
#include "sandbox/received_route.h"

#include <httplib.h>

#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

bool IsLoopbackAddress(std::string_view address) {
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  return address == "::1" || address.starts_with("127.");
}

void AddReceivedRoute(httplib::Server& server, SandboxState& state) {
  server.Get(std::string(kReceivedPath),
             [&state](const httplib::Request& req, httplib::Response& res) {
               if (!IsLoopbackAddress(req.remote_addr)) {
                 res.status = 403;
                 res.set_content("403 Forbidden: the received list is for loopback peers only\n",
                                 "text/plain; charset=utf-8");
                 return;
               }
               res.set_content(state.ReceivedList(), "text/plain; charset=utf-8");
             });
}

}  // namespace tolumbra::sandbox
