#pragma once

// The sandbox program's command line: what it serves, or a request for its
// help or version.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"

namespace tolumbra::sandbox {

inline constexpr int kDefaultPort = 8731;

struct SandboxOptions {
  int port = kDefaultPort;  // 0: the system picks a free one
  std::string bindAddress = "127.0.0.1";
  std::string serviceNamespace{kDefaultServiceNamespace};
  int64_t credit = kDemoCredit;
  int64_t rateLimit = 0;  // messages per second; 0: no limit
  std::chrono::milliseconds latency{0};  // each SOAP call answered this late (a test aid)
  TlsFiles tls;
};

struct SandboxCommandLine {
  enum class Request { Serve, Help, Version };
  Request request = Request::Serve;
  SandboxOptions options;
};

// A command line that does not parse; the message says why, in the words
// the tool uses for the same mistakes.
class SandboxUsageError final : public Exception {
 public:
  using Exception::Exception;
};

// `args` are the arguments after the program's name.
SandboxCommandLine ParseSandboxCommandLine(std::span<const std::string> args);

// What --help prints.
std::string_view SandboxUsage();

// The options the command line takes, long names with their dashes.
std::vector<std::string> SandboxOptionNames();

}  // namespace tolumbra::sandbox
