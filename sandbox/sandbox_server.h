#pragma once

// The sandbox service over HTTP: the description at GET "/soap/v1.asmx?wsdl"
// and the SOAP endpoint at POST "/soap/v1.asmx", served on a thread pool of
// its own until Stop.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

class SandboxServer final {
 public:
  // Larger request bodies are refused with status 413, chunked ones too.
  static constexpr size_t kMaxRequestBytes = size_t{1} << 20;
  // A connection whose request head is not complete this long after its
  // first byte arrived is closed; so is one idle this long between requests.
  static constexpr std::chrono::seconds kHeadTimeLimit{5};
  static constexpr int kListenBacklog = 128;
  static constexpr size_t kServingThreads = 64;

  SandboxServer(SandboxState& state, std::string serviceNamespace);
  ~SandboxServer();  // stops
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // Binds (port 0: an ephemeral port) and starts serving; returns the port.
  // Fails with Exception when the address cannot be bound.
  int Start(const std::string& bindAddress, int port);
  // Closes the listening socket and waits for the serving thread. Idempotent.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolumbra::sandbox
