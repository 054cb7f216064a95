// tolumbra-sandbox: a local stand-in for the Tolumbra SMS service, serving the
// description and the twelve operations until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contract/settings.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "sandbox/command_line.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"

namespace {

// Every connection holds a file descriptor; the usual soft limit of 1024
// would refuse connections long before the server's own limit.
void RaiseOpenFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = tolumbra::sandbox::SandboxServer::kConnectionLimit + 128;
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

// A private key that other users may read is no longer private: say so, and
// serve all the same, as the operator asked.
void WarnIfKeyIsOpenToOthers(const std::string& keyFile) {
  struct stat info {};
  if (keyFile.empty() || ::stat(keyFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  std::cerr << "tolumbra-sandbox: warning: the TLS key " << keyFile << " is open to other users (mode "
            << mode << "); make it private with chmod 600\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolumbra;
  using namespace tolumbra::sandbox;

  SandboxOptions options;
  try {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const SandboxCommandLine line = ParseSandboxCommandLine(args);
    if (line.request == SandboxCommandLine::Request::Help) {
      std::cout << SandboxUsage();
      return 0;
    }
    if (line.request == SandboxCommandLine::Request::Version) {
      std::cout << "tolumbra-sandbox " << ProgramVersion() << "\n";
      return 0;
    }
    options = line.options;
  } catch (const SandboxUsageError& e) {
    std::cerr << "tolumbra-sandbox: " << e.what() << "\nTry 'tolumbra-sandbox --help' for more information.\n";
    return 2;
  }

  // Block the stop signals before any thread starts, so every thread inherits
  // the mask and only sigwait below receives them.
  // A shell starts background jobs with SIGINT ignored; take it back.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  RaiseOpenFileLimit();
  WarnIfKeyIsOpenToOthers(options.tls.keyFile);
  // Every failure of the start ends the program with its reason; the hint
  // follows only when the address could not be listened on.
  std::unique_ptr<SandboxState> state;
  std::unique_ptr<SandboxServer> server;
  int port = 0;
  try {
    state = std::make_unique<SandboxState>();
    AddDemoAccount(*state, SandboxState::SystemClock(), options.credit);
    state->SetRateLimit(options.rateLimit);
    server = std::make_unique<SandboxServer>(*state, options.serviceNamespace);
    server->SetLatency(options.latency);
    port = server->Start(options.bindAddress, options.port, options.tls);
  } catch (const ListenError& e) {
    std::cerr << "tolumbra-sandbox: " << e.what() << "\n"
              << "tolumbra-sandbox: choose another port with --port N (0 picks a free one); "
                 "for ./scripts/run set TOLUMBRA_SANDBOX_PORT=N\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tolumbra-sandbox: " << e.what() << "\n";
    return 1;
  }

  const std::string host = options.bindAddress.find(':') != std::string::npos
                               ? "[" + options.bindAddress + "]"
                               : options.bindAddress;
  const bool https = !options.tls.certFile.empty();
  std::cout << "Tolumbra SMS sandbox at " << (https ? "https://" : "http://") << host << ":" << port << std::string(kServicePath)
            << "  API key: " << Utf16ToUtf8(kDemoApiKey) << "  user name: "
            << Utf16ToUtf8(kDemoUserName) << "  password: " << Utf16ToUtf8(kDemoPassword)
            << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  std::cout << "tolumbra-sandbox: stopping" << std::endl;
  server->Stop();
  return 0;
}
