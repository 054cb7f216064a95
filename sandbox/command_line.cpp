#include "sandbox/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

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

bool IsNamespaceUri(std::string_view uri) {
  return (uri.starts_with("http://") || uri.starts_with("https://")) && uri.ends_with("/") &&
         uri.find_first_of(" \"<>") == std::string_view::npos;
}

constexpr int64_t kMostLatencyMs = 60000;

[[noreturn]] void Fail(std::string message) { throw SandboxUsageError(std::move(message)); }

// A CLI11 check whose refusal is the whole message (CLI11 puts the option's
// name before it, which the parser drops).
CLI::Validator Check(std::function<std::string(const std::string&)> refuse) {
  return CLI::Validator([refuse = std::move(refuse)](std::string& value) { return refuse(value); }, "");
}

// A whole number CLI11 reads within [lowest, highest]; `refusal` otherwise.
CLI::Validator WholeIn(int64_t lowest, int64_t highest, std::function<std::string(const std::string&)> refusal) {
  const CLI::Range range(lowest, highest);
  return Check([range, refusal = std::move(refusal)](const std::string& value) {
    return range(value).empty() ? std::string() : refusal(value);
  });
}

// The options as CLI11 definitions, bound to their typed members; a
// mistyped value does not keep --help or --version from winning.
class Definitions final {
 public:
  Definitions() {
    help_ = app_.set_help_flag("-h,--help");
    version_ = app_.set_version_flag("--version", "");
    // Unknown options are named in the tool's words below.
    app_.allow_extras();
    SandboxOptions& o = line_.options;
    Add("--port", o.port)->check(WholeIn(0, 65535, [](const std::string& v) { return "'" + v + "' is not a port number"; }));
    Add("--bind", o.bindAddress);
    Add("--namespace", o.serviceNamespace)->check(Check([](const std::string& v) {
      return IsNamespaceUri(v) ? std::string() : "the namespace must be an absolute http URI ending in /";
    }));
    Add("--credit", o.credit)->check(Count("--credit"));
    Add("--rate-limit", o.rateLimit)->check(Count("--rate-limit"));
    valueOptions_.push_back(
        app_.add_option_function<int64_t>("--latency", [&o](int64_t ms) { o.latency = std::chrono::milliseconds(ms); })
            ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
            ->check(Count("--latency"))
            ->check(WholeIn(0, kMostLatencyMs, [](const std::string&) { return "--latency takes milliseconds, 0 to 60000"; })));
    Add("--tls-cert", o.tls.certFile);
    Add("--tls-key", o.tls.keyFile);
  }

  SandboxCommandLine Parse(std::span<const std::string> args) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      return Request(SandboxCommandLine::Request::Help);
    } catch (const CLI::CallForVersion&) {
      return Request(SandboxCommandLine::Request::Version);
    } catch (const CLI::ParseError& e) {
      // CLI11 checks the values before it looks at --help and --version.
      if (help_->count() > 0) return Request(SandboxCommandLine::Request::Help);
      if (version_->count() > 0) return Request(SandboxCommandLine::Request::Version);
      Refuse(e, args);
    }
    CheckExtras(args);
    const TlsFiles& tls = line_.options.tls;
    if (tls.certFile.empty() != tls.keyFile.empty()) Fail("--tls-cert and --tls-key go together");
    return line_;
  }

  std::vector<std::string> OptionNames() const {
    std::vector<std::string> names;
    for (const CLI::Option* option :
         app_.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
      names.push_back(option->get_name());
    return names;
  }

 private:
  template <typename T>
  CLI::Option* Add(const std::string& name, T& value) {
    // Given twice, a value is refused rather than replaced (CLI11's default).
    CLI::Option* option = app_.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    valueOptions_.push_back(option);
    return option;
  }

  static CLI::Validator Count(const std::string& name) {
    return WholeIn(0, std::numeric_limits<int64_t>::max(),
                   [name](const std::string&) { return name + " takes a whole number, 0 or more"; });
  }

  static SandboxCommandLine Request(SandboxCommandLine::Request request) {
    SandboxCommandLine line;
    line.request = request;
    return line;
  }

  [[noreturn]] void Refuse(const CLI::ParseError& e, std::span<const std::string> args) const {
    if (dynamic_cast<const CLI::ValidationError*>(&e)) {
      const std::string what = e.what();
      Fail(what.substr(what.find(": ") + 2));
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
      for (const CLI::Option* option : valueOptions_)
        if (option->count() > 1) Fail("option '" + option->get_name() + "' given more than once");
      // CLI11 takes the word after an option as its value whatever it is, so
      // only the last argument can lack its value.
      if (!args.empty() && IsValueOption(args.back())) Fail("option '" + args.back() + "' needs a value");
    }
    Fail(e.what());
  }

  bool IsValueOption(const std::string& arg) const {
    return std::ranges::any_of(valueOptions_, [&](const CLI::Option* o) { return o->check_name(arg); });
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

  CLI::App app_{"", "tolumbra-sandbox"};
  SandboxCommandLine line_;
  CLI::Option* help_ = nullptr;
  CLI::Option* version_ = nullptr;
  std::vector<CLI::Option*> valueOptions_;
};

}  // namespace

SandboxCommandLine ParseSandboxCommandLine(std::span<const std::string> args) { return Definitions().Parse(args); }

std::string_view SandboxUsage() { return kUsage; }

std::vector<std::string> SandboxOptionNames() { return Definitions().OptionNames(); }

}  // namespace tolumbra::sandbox
