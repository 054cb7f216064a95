#include "sandbox/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

#include "platform/integer_text.h"

namespace tolumbra::sandbox {

namespace {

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

// The options that take a value, in the order of the usage text.
constexpr std::string_view kValueOptions[] = {"--port",       "--bind",     "--namespace", "--credit",
                                              "--rate-limit", "--latency",  "--tls-cert", "--tls-key"};

bool IsNamespaceUri(std::string_view uri) {
  return (uri.starts_with("http://") || uri.starts_with("https://")) && uri.ends_with("/") &&
         uri.find_first_of(" \"<>") == std::string_view::npos;
}

constexpr int64_t kMostLatencyMs = 60000;

[[noreturn]] void Fail(std::string message) { throw SandboxUsageError(std::move(message)); }

int Port(const std::string& value) {
  int64_t port = 0;
  if (!TryParseInteger(value, 32, port) || port < 0 || port > 65535) Fail("'" + value + "' is not a port number");
  return static_cast<int>(port);
}

int64_t Count(std::string_view name, const std::string& value) {
  int64_t n = 0;
  if (!TryParseInteger(value, 64, n) || n < 0) Fail(std::string(name) + " takes a whole number, 0 or more");
  return n;
}

// The options as CLI11 definitions; values are read after parsing, so that
// --help and --version win over a mistyped value.
class Definitions final {
 public:
  Definitions() {
    app_.set_help_flag("-h,--help");
    app_.set_version_flag("--version", "");
    // Unknown options are named in the tool's words below.
    app_.allow_extras();
    for (std::string_view name : kValueOptions) {
      // Every occurrence is kept, so that a repeated option is named, not
      // silently replaced.
      options_.push_back(app_.add_option(std::string(name))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    }
  }

  SandboxCommandLine Parse(std::span<const std::string> args) {
    SandboxCommandLine line;
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      line.request = SandboxCommandLine::Request::Help;
      return line;
    } catch (const CLI::CallForVersion&) {
      line.request = SandboxCommandLine::Request::Version;
      return line;
    } catch (const CLI::ArgumentMismatch& e) {
      // CLI11 takes the word after an option as its value whatever it is, so
      // only the last argument can lack its value.
      if (!args.empty() && IsValueOption(args.back())) Fail("option '" + args.back() + "' needs a value");
      Fail(e.what());
    } catch (const CLI::ParseError& e) {
      Fail(e.what());
    }
    CheckExtras(args);

    SandboxOptions& o = line.options;
    if (const auto* v = Value("--port")) o.port = Port(*v);
    if (const auto* v = Value("--bind")) o.bindAddress = *v;
    if (const auto* v = Value("--namespace")) {
      if (!IsNamespaceUri(*v)) Fail("the namespace must be an absolute http URI ending in /");
      o.serviceNamespace = *v;
    }
    if (const auto* v = Value("--credit")) o.credit = Count("--credit", *v);
    if (const auto* v = Value("--rate-limit")) o.rateLimit = Count("--rate-limit", *v);
    if (const auto* v = Value("--latency")) {
      const int64_t ms = Count("--latency", *v);
      if (ms > kMostLatencyMs) Fail("--latency takes milliseconds, 0 to 60000");
      o.latency = std::chrono::milliseconds(ms);
    }
    if (const auto* v = Value("--tls-cert")) o.tls.certFile = *v;
    if (const auto* v = Value("--tls-key")) o.tls.keyFile = *v;
    if (o.tls.certFile.empty() != o.tls.keyFile.empty()) Fail("--tls-cert and --tls-key go together");
    return line;
  }

 private:
  static bool IsValueOption(std::string_view arg) {
    return std::ranges::find(kValueOptions, arg) != std::end(kValueOptions);
  }

  // Named in the order they were given.
  void CheckExtras(std::span<const std::string> args) const {
    // CLI11 keeps the "--" that ends the options among the extras.
    std::vector<std::string> extras = app_.remaining();
    std::erase(extras, "--");
    if (extras.empty()) return;
    const auto isExtra = [&](const std::string& arg) { return std::ranges::find(extras, arg) != extras.end(); };
    // Past "--" every word is a word, whatever it looks like.
    const auto optionsEnd = std::ranges::find(args, "--");
    for (auto arg = args.begin(); arg != optionsEnd; ++arg)
      // A value after "=" is not repeated: it may be a secret.
      if (arg->starts_with("-") && isExtra(*arg)) Fail("unknown option '" + arg->substr(0, arg->find('=')) + "'");
    // Words that are not options at all: CLI11's own words for them, which
    // it lists last first.
    std::vector<std::string> words;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg)
      if (isExtra(*arg)) words.push_back(*arg);
    Fail(CLI::ExtrasError(words).what());
  }

  // The option's value, given at most once; null when it was not given.
  const std::string* Value(std::string_view name) const {
    const CLI::Option* option = options_[std::ranges::find(kValueOptions, name) - std::begin(kValueOptions)];
    if (option->count() == 0) return nullptr;
    if (option->count() > 1) Fail("option '" + std::string(name) + "' given more than once");
    return &option->results().front();
  }

  CLI::App app_{"", "tolumbra-sandbox"};
  std::vector<CLI::Option*> options_;  // in the order of kValueOptions
};

}  // namespace

SandboxCommandLine ParseSandboxCommandLine(std::span<const std::string> args) { return Definitions().Parse(args); }

std::string_view SandboxUsage() { return kUsage; }

}  // namespace tolumbra::sandbox
