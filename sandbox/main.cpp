// tolumbra-sandbox: a local stand-in for the Tolumbra SMS service, serving the
// description and the twelve operations until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "contract/settings.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/utf.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"

namespace {

constexpr int kDefaultPort = 8731;

constexpr std::string_view kUsage =
    "usage: tolumbra-sandbox [--port N] [--bind ADDR] [--namespace URI] [--credit RIALS]\n"
    "                        [--rate-limit N] [--latency MS] [--tls-cert FILE --tls-key FILE]\n"
    "                        | --version\n"
    "  --port N         port to listen on (default 8731; 0 picks a free one)\n"
    "  --bind ADDR      address to listen on (default 127.0.0.1)\n"
    "  --namespace URI  service namespace URI (default http://api.tolumbra.com/webservices/)\n"
    "  --credit RIALS   the demo account's starting credit (default 50000)\n"
    "  --rate-limit N   accept at most N messages per second (default: no limit)\n"
    "  --latency MS     a test aid: answer each SOAP call MS milliseconds late, as a\n"
    "                   distant service would (default 0; at most 60000)\n"
    "  --tls-cert FILE  serve https with this PEM certificate (chain)\n"
    "  --tls-key FILE   the certificate's PEM private key\n";

struct Options {
  int port = kDefaultPort;
  std::string bindAddress = "127.0.0.1";
  std::string serviceNamespace{tolumbra::sandbox::kDefaultServiceNamespace};
  int64_t credit = tolumbra::sandbox::kDemoCredit;
  int64_t rateLimit = 0;
  int64_t latencyMs = 0;
  tolumbra::sandbox::TlsFiles tls;
};

bool IsNamespaceUri(std::string_view uri) {
  return (uri.starts_with("http://") || uri.starts_with("https://")) && uri.ends_with("/") &&
         uri.find_first_of(" \"<>") == std::string_view::npos;
}

// Returns false (after saying why) when the arguments do not parse.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (arg == "--version") {
      std::cout << "tolumbra-sandbox " << tolumbra::ProgramVersion() << "\n";
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::cerr << "tolumbra-sandbox: " << arg << " needs a value\n" << kUsage;
      return false;
    }
    const std::string value = argv[++i];
    if (arg == "--port") {
      int64_t port = 0;
      if (!tolumbra::TryParseInteger(value, 32, port) || port < 0 || port > 65535) {
        std::cerr << "tolumbra-sandbox: '" << value << "' is not a port number\n";
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--bind") {
      options.bindAddress = value;
    } else if (arg == "--tls-cert") {
      options.tls.certFile = value;
    } else if (arg == "--tls-key") {
      options.tls.keyFile = value;
    } else if (arg == "--namespace") {
      if (!IsNamespaceUri(value)) {
        std::cerr << "tolumbra-sandbox: the namespace must be an absolute http URI ending in /\n";
        return false;
      }
      options.serviceNamespace = value;
    } else if (arg == "--credit" || arg == "--rate-limit") {
      int64_t n = 0;
      if (!tolumbra::TryParseInteger(value, 64, n) || n < 0) {
        std::cerr << "tolumbra-sandbox: " << arg << " takes a whole number, 0 or more\n";
        return false;
      }
      (arg == "--credit" ? options.credit : options.rateLimit) = n;
    } else if (arg == "--latency") {
      if (!tolumbra::TryParseInteger(value, 64, options.latencyMs) || options.latencyMs < 0 ||
          options.latencyMs > 60000) {
        std::cerr << "tolumbra-sandbox: --latency takes milliseconds, 0 to 60000\n";
        return false;
      }
    } else {
      std::cerr << "tolumbra-sandbox: unknown option " << arg << "\n" << kUsage;
      return false;
    }
  }
  if (options.tls.certFile.empty() != options.tls.keyFile.empty()) {
    std::cerr << "tolumbra-sandbox: --tls-cert and --tls-key go together\n";
    return false;
  }
  return true;
}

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

}  // namespace

int main(int argc, char** argv) {
  using namespace tolumbra;
  using namespace tolumbra::sandbox;

  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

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
  SandboxState state;
  AddDemoAccount(state, SandboxState::SystemClock(), options.credit);
  state.SetRateLimit(options.rateLimit);
  SandboxServer server(state, options.serviceNamespace);
  server.SetLatency(std::chrono::milliseconds(options.latencyMs));
  int port = 0;
  try {
    port = server.Start(options.bindAddress, options.port, options.tls);
  } catch (const Exception& e) {
    const std::string what = e.what();
    std::cerr << "tolumbra-sandbox: " << what << "\n";
    if (what.starts_with("Cannot listen on "))
      std::cerr << "tolumbra-sandbox: choose another port with --port N (0 picks a free one); "
                   "for ./scripts/run set TOLUMBRA_SANDBOX_PORT=N\n";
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
  server.Stop();
  return 0;
}
