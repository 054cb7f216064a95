#pragma once

// The sandbox service over HTTP: the description at GET "/soap/v1.asmx?wsdl",
// the SOAP endpoint at POST "/soap/v1.asmx" and the received list, served by
// the HTTP server library's own threads until Stop.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "sandbox/sandbox_state.h"

namespace tolumbra::sandbox {

// PEM files of the server's certificate (chain) and its private key; both
// empty: plain http.
struct TlsFiles {
  std::string certFile;
  std::string keyFile;
};

// The address and port could not be bound or listened on (taken, not this
// machine's, not an address at all).
class ListenError final : public Exception {
 public:
  using Exception::Exception;
};

class SandboxServer final {
 public:
  // A certificate (chain) or key file larger than this is refused unread.
  static constexpr size_t kMaxTlsFileBytes = size_t{1} << 20;
  // Larger request bodies are refused with status 413, chunked ones too.
  static constexpr size_t kMaxRequestBytes = size_t{1} << 20;
  // A connection on which nothing arrives (or can be sent) this long is
  // closed: between requests, and within a request's head or body.
  static constexpr std::chrono::seconds kIdleTimeLimit{5};
  // Connections held at once. Each costs a file descriptor; fewer when the
  // process may not open that many.
  static constexpr unsigned kConnectionLimit = 4096;
  // One peer address may hold three quarters of them, so that others keep a
  // quarter. Every local client shares 127.0.0.1, so the limit must leave a
  // local user room beside thousands of local idle connections.
  static constexpr unsigned kPeerConnectionLimit = kConnectionLimit / 4 * 3;
  // Per connection, for its request head and its reading and writing.
  static constexpr size_t kConnectionMemoryLimit = size_t{32} << 10;
  static constexpr unsigned kListenBacklog = 1024;
  static constexpr unsigned kServingThreads = 4;
  // How long Stop waits for open connections to end before closing them.
  static constexpr std::chrono::milliseconds kStopDrainLimit{250};

  SandboxServer(SandboxState& state, std::string serviceNamespace);
  ~SandboxServer();  // stops
  SandboxServer(const SandboxServer&) = delete;
  SandboxServer& operator=(const SandboxServer&) = delete;

  // A test aid: every SOAP call is answered `latency` after its request
  // arrived, as a distant service would. The connection waits suspended, so
  // the serving threads go on with others; set before Start.
  void SetLatency(std::chrono::milliseconds latency);

  // Binds (port 0: an ephemeral port) and starts serving, over https when
  // `tls` names files; returns the port. Fails with ListenError when the
  // address cannot be bound, with Exception when the files cannot be used
  // (each must be a regular file of at most kMaxTlsFileBytes).
  int Start(const std::string& bindAddress, int port, const TlsFiles& tls = {});
  // Takes no new connection, lets the open ones end for up to
  // kStopDrainLimit, then closes the rest and the listening socket and waits
  // for the serving threads. Idempotent.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolumbra::sandbox
