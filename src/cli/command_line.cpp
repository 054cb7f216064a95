#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

#include "cli/help_text.h"
#include "platform/http_connection.h"

namespace tolumbra::cli {

namespace {

using C = CommandLine;

// What a number option of the tool takes: a whole number (decimal) from
// `lowest` to `highest`, or any number in that range.
struct NumberRule {
  bool whole;
  double lowest;
  double highest;
};

// The longest time limit: in milliseconds it must fit 32 bits.
constexpr int64_t kMostTimeoutSeconds = 2147483;

struct OptionSpec {
  std::string_view name;       // "--wsdl"
  std::string_view valueName;  // "LOCATION"; empty for a flag
  std::string_view help;
  std::variant<bool C::*, std::optional<std::string> C::*, std::optional<int64_t> C::*,
               std::optional<std::chrono::seconds> C::*>
      target;
  bool valueFromSource;       // the value may be given as @FILE or -
  bool existingFile = false;  // the value names a file that must exist
  std::optional<NumberRule> number = std::nullopt;  // for the number targets
  std::string_view expectation = {};  // what a refused number is told; empty: the rule's words
};

// "... (default 67108864, that is 64 MiB)", from the transports' own limit.
const std::string kMaxSizeHelp =
    "largest answer or description accepted (default " +
    std::to_string(http::kDefaultMaxResponseSize) + ", that is " +
    std::to_string(http::kDefaultMaxResponseSize >> 20) + " MiB)";

const OptionSpec kOptions[] = {
    {"--help", "", "show this help and exit", &C::help, false},
    {"--version", "", "show the version, the service URL in effect and where it comes from, and the namespace, and exit",
     &C::version, false},
    {"--wsdl", "LOCATION",
     "read the service description from LOCATION (URL or file) instead of the "
     "default description location",
     &C::wsdl, true},
    {"--endpoint", "URL", "direct mode: post to URL without reading a description", &C::endpoint,
     true},
    {"--service", "NAME", "the description's service name (default v1)", &C::service, true},
    {"--port", "NAME", "the description's port name (default v1Soap)", &C::port, true},
    {"--service-url", "URL",
     "service URL for this run (default: TOLUMBRA_SERVICE_URL when set, else the build's); "
     "the default description location and endpoint follow it",
     &C::serviceUrl, true},
    {"--namespace", "URI", "service namespace URI for this run", &C::serviceNamespace, true},
    {"--http-user", "USER", "user name for HTTP authentication", &C::httpUser, true},
    {"--http-password-file", "FILE",
     "read the HTTP authentication password from FILE (one trailing line break removed)",
     &C::httpPasswordFile, false},
    {"--proxy", "LIST", "proxy server to use instead of the system's configuration", &C::proxy,
     true},
    {"--proxy-bypass", "LIST", "addresses reached without the proxy", &C::proxyBypass, true},
    {"--ca-file", "FILE",
     "trust the certificate authorities in the PEM file FILE instead of the system's", &C::caFile,
     false, true},
    {"--ignore-invalid-certs", "",
     "accept a server certificate whose host name or validity period does not match",
     &C::ignoreInvalidCerts, false},
    {"--timeout", "SECONDS",
     "time limit for connecting, for a stall in sending or receiving, and for each whole exchange",
     &C::timeout, false, false, NumberRule{true, 1, kMostTimeoutSeconds},
     "--timeout takes whole seconds from 1 to 2147483"},
    {"--max-size", "BYTES",
     kMaxSizeHelp, &C::maxSize,
     false, false, NumberRule{true, 1, 9.2e18}, "--max-size takes a whole number of bytes from 1"},
    {"--json", "", "print one JSON object instead of lines", &C::json, false},
    {"--fail-status", "",
     "exit with status 4 when the call returned but the service's status is not 0",
     &C::failStatus, false},
    {"--dump", "",
     "write each exchange to standard error: method and URL, status line, headers, documents "
     "(secrets masked) and the time taken; --dump=pretty indents the XML (what is sent stays as "
     "it is)",
     &C::dump, false},
};

bool IsFlag(const OptionSpec& o) { return o.valueName.empty(); }

// CLI11's names for an option: "--help" is "-h" as well.
std::string Names(std::string_view name) {
  return name == "--help" ? "-h,--help" : std::string(name);
}

// A number as the line gives it: decimal digits, a whole number as int64_t.
using Number = std::variant<int64_t, double>;

// The number `text` is, when it keeps to `rule`.
std::optional<Number> ReadNumber(const NumberRule& rule, const std::string& text) {
  if (rule.whole) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < rule.lowest ||
        static_cast<double>(n) > rule.highest)
      return std::nullopt;
    return n;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= rule.lowest) ||
      value > rule.highest)
    return std::nullopt;
  return value;
}

std::string NumberText(double n) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, n, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::to_string(n);
}

std::string Expectation(std::string_view name, const NumberRule& rule) {
  if (rule.whole)
    return std::string(name) + " takes a whole number from " + NumberText(rule.lowest) + " to " +
           NumberText(rule.highest);
  return std::string(name) + " takes a number of at least " + NumberText(rule.lowest);
}

// The help's layout: CLI11's groups, each option's help wrapped in a column,
// the description and footer as written.
class HelpLayout final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    return app->get_description() +
           make_group("Options", false,
                      app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) +
           app->get_footer();
  }
  std::string make_option(const CLI::Option* opt, bool) const override {
    std::string text;
    AppendOptionHelp(text, "--" + opt->get_lnames().front(), opt->get_type_name(),
                     opt->get_description());
    return text;
  }
};

// One subcommand of `campaign`, the words that follow it and its options.
struct Subcommand {
  const CampaignCommandSpec* entry;
  CLI::App* app;
  std::vector<std::string> words;  // JOURNAL, then NAME=VALUE
  CampaignArgs args;               // bound to `app` by the command's own file
  CLI::Option* dump = nullptr;     // --dump FILE, for the commands that call the service
};

// The campaign commands whose calls --dump FILE records.
bool CallsTheService(CampaignCommand command) {
  return command != CampaignCommand::kSettle;
}

// The whole command line as CLI11 definitions.
class Definitions final {
 public:
  Definitions() {
    root_.formatter(std::make_shared<HelpLayout>());
    root_.description(HelpHead());
    root_.footer(std::string(HelpFooter()));
    // The help is ours, and unknown options are named in the tool's words.
    root_.set_help_flag();
    root_.allow_extras();
    // Once "campaign" has started, a word such as "report" is a journal's
    // name, not another command.
    root_.require_subcommand(0, 1);
    for (const OptionSpec& o : kOptions) {
      CLI::Option* option = Add(root_, o.name, o.valueName, o.help);
      if (o.existingFile) option->check(FileCheck(o.name));
      if (o.number) option->check(NumberCheck(option, o.name, *o.number, o.expectation));
      tool_.push_back(option);
    }
    root_.add_option("words", words_)->group("");

    operations_ = root_.add_subcommand("operations");
    Prepare(*operations_);
    operations_->add_option("words", operationsWords_)->group("");

    campaign_ = root_.add_subcommand("campaign");
    Prepare(*campaign_);
    campaign_->require_subcommand(0, 1);
    campaign_->add_option("words", campaignWords_)->group("");
    campaign_->description(std::string(CampaignUsage()));
    for (const CampaignCommandSpec& entry : CampaignCommands()) {
      Subcommand& sub =
          subcommands_.emplace_back(Subcommand{&entry, nullptr, {}, BlankArgs(entry.command)});
      sub.app = campaign_->add_subcommand(std::string(entry.name));
      Prepare(*sub.app);
      sub.app->add_option("words", sub.words)->group("");
      std::visit([&](auto& args) { Bind(*sub.app, args); }, sub.args);
      if (CallsTheService(entry.command))
        sub.dump = Add(*sub.app, "--dump", "FILE",
                       "append each exchange of the campaign's calls, whole, to FILE (secrets "
                       "masked; see tolumbra --help)");
    }
  }

  ToolLine Parse(std::span<const std::string> args) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      root_.parse(reversed);
    } catch (const CLI::ValidationError& e) {
      // Our checks say what they refused in the tool's words; CLI11 puts
      // the option's name before a campaign option's refusal.
      if (!problem_.empty()) Fail(problem_);
      const std::string what = e.what();
      const size_t colon = what.find(": ");
      Fail(colon == std::string::npos ? what : what.substr(colon + 2));
    } catch (const CLI::ArgumentMismatch& e) {
      if (const CLI::Option* twice = GivenTwice())
        Fail("option '" + twice->get_name() + "' given more than once");
      if (const std::optional<std::string> flag = FlagWithValue(args))
        Fail("option '" + *flag + "' takes no value");
      // Only the last argument can lack its value.
      if (!args.empty() && IsValueOption(args.back()))
        Fail("option '" + args.back() + "' needs a value");
      Fail(e.what());
    } catch (const CLI::ParseError& e) {
      Fail(e.what());
    }
    CheckUnknownOptions();
    ToolLine line;
    line.options = ToolOptions();
    if (operations_->parsed()) {
      if (!words_.empty()) {
        // A word before "operations" makes it an argument of an operation.
        const auto at = std::find(args.begin(), args.end(), std::string("operations"));
        throw UsageError("argument " + std::to_string(at - args.begin() + 1) +
                         " is not NAME=VALUE");
      }
      if (!operationsWords_.empty())
        Fail("operations takes no arguments; it lists the operations of the description");
      line.operations = true;
      return line;
    }
    if (campaign_->parsed()) {
      if (!words_.empty()) {
        // A word before "campaign" makes it an argument of an operation.
        const auto at = std::find(args.begin(), args.end(), std::string("campaign"));
        throw UsageError("argument " + std::to_string(at - args.begin() + 1) +
                         " is not NAME=VALUE");
      }
      if (line.options.dump) Fail("--dump is not available for campaigns");
      line.campaign = Campaign(line.options.help);
      if (const Subcommand* selected = Selected(); selected && selected->dump)
        Take(*selected->dump, "--dump", line.options.dumpFile);
      return line;
    }
    if (!words_.empty()) {
      if (words_.front().empty()) Fail("empty operation name");
      line.options.operation = words_.front();
      size_t from = 0;
      for (size_t i = 1; i < words_.size(); ++i) {
        const std::string& word = words_[i];
        // The text itself is not quoted: a mistyped argument may be a bare secret.
        auto eq = word.find('=');
        from = Position(args, word, from);
        if (eq == std::string::npos || eq == 0)
          Fail("argument " + std::to_string(from + 1) + " is not NAME=VALUE");
        line.options.params.push_back({word.substr(0, eq), word.substr(eq + 1)});
        ++from;
      }
    }
    return line;
  }

  std::string ToolHelp() const { return root_.help(); }

  std::vector<std::string> ToolOptionNames() const {
    std::vector<std::string> names;
    for (const CLI::Option* option :
         root_.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
      names.push_back(option->get_name());
    return names;
  }

  std::vector<CampaignOptionName> OptionsOf(CampaignCommand command) const {
    std::vector<CampaignOptionName> names;
    for (const Subcommand& sub : subcommands_)
      if (sub.entry->command == command)
        for (const CLI::Option* option :
             sub.app->get_options([](const CLI::Option* o) { return o->nonpositional(); }))
          names.push_back({option->get_name(), option->get_expected_max() > 0});
    return names;
  }

  // Every command, depth first, with the options CLI11 holds for it.
  std::vector<CommandOptions> Commands() const {
    std::vector<CommandOptions> commands;
    Walk(root_, "", commands);
    return commands;
  }

  // Each campaign option once, in the order of the commands that take it.
  std::string CampaignHelp() const {
    const HelpLayout layout;
    std::string text = campaign_->get_description() + "\nCampaign options:\n";
    std::vector<std::string> shown;
    for (const Subcommand& sub : subcommands_) {
      for (const CLI::Option* option :
           sub.app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        if (std::find(shown.begin(), shown.end(), option->get_name()) != shown.end()) continue;
        shown.push_back(option->get_name());
        text += layout.make_option(option, false);
      }
    }
    return text + "\nThe tool's options (tolumbra --help) apply as well, --dump excepted.\n";
  }

 private:
  static void Walk(const CLI::App& app, const std::string& command,
                   std::vector<CommandOptions>& commands) {
    CommandOptions& entry = commands.emplace_back();
    entry.command = command;
    for (const CLI::Option* option :
         app.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
      entry.options.push_back({"--" + option->get_lnames().front(),
                               option->get_expected_min() == 0 ? "" : option->get_type_name()});
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      Walk(*sub, command.empty() ? sub->get_name() : command + " " + sub->get_name(), commands);
  }

  static void Prepare(CLI::App& app) {
    app.set_help_flag();
    // The tool's options may follow the campaign's words.
    app.fallthrough();
  }

  static CLI::Option* Add(CLI::App& app, std::string_view name, std::string_view valueName,
                          std::string_view help) {
    CLI::Option* option = valueName.empty() ? app.add_flag(Names(name))
                                            : app.add_option(Names(name))->type_name(std::string(valueName));
    // Every occurrence is kept, so that a repeated option is named, not
    // silently replaced.
    return option->description(std::string(help))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }

  // Reads the number as the line is split, once, for the option's typed
  // member; a refusal says what the option takes.
  CLI::Validator NumberCheck(const CLI::Option* option, std::string_view name, NumberRule rule,
                             std::string_view expectation) {
    return CLI::Validator(
        [this, option, name, rule, expectation](std::string& text) {
          if (auto n = ReadNumber(rule, text)) {
            numbers_[option] = *n;
            return std::string();
          }
          problem_ = expectation.empty() ? Expectation(name, rule) : std::string(expectation);
          return problem_;
        },
        "");
  }

  // The number read for `option`, given at most once.
  template <typename T>
  void TakeNumber(const CLI::Option& option, std::string_view name, std::optional<T>& value) const {
    if (option.count() == 0) return;
    if (option.count() > 1) Fail("option '" + std::string(name) + "' given more than once");
    const Number& n = numbers_.at(&option);
    if constexpr (std::is_same_v<T, double>)
      value = std::holds_alternative<double>(n) ? std::get<double>(n)
                                                : static_cast<double>(std::get<int64_t>(n));
    else
      value = T(std::get<int64_t>(n));
  }

  CLI::Validator FileCheck(std::string_view name) {
    return CLI::Validator(
        [this, name](std::string& path) {
          std::string problem = CLI::ExistingFile(path);
          if (!problem.empty()) problem_ = std::string(name) + ": " + problem;
          return problem;
        },
        "");
  }

  bool InCampaign() const { return campaign_->parsed() && words_.empty(); }

  [[noreturn]] void Fail(const std::string& message) const {
    throw UsageError(message, InCampaign());
  }

  // A campaign command's option named `name`, of any command.
  const CLI::Option* CampaignOption(const std::string& name) const {
    for (const Subcommand& sub : subcommands_)
      if (const CLI::Option* option = sub.app->get_option_no_throw(name)) return option;
    return nullptr;
  }

  bool IsValueOption(const std::string& arg) const {
    if (arg == "--dump") return InCampaign();  // a campaign's --dump FILE
    for (const OptionSpec& o : kOptions)
      if (o.name == arg) return !IsFlag(o);
    const CLI::Option* option = CampaignOption(arg);
    return option && option->get_expected_max() > 0;
  }

  // The campaign option CLI11 refused for being given more than once.
  const CLI::Option* GivenTwice() const {
    for (const Subcommand& sub : subcommands_)
      for (const CLI::Option* option : sub.app->get_options())
        if (option->count() > 1 &&
            option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw)
          return option;
    return nullptr;
  }

  // A campaign flag given as --flag=value, which CLI11 refuses.
  std::optional<std::string> FlagWithValue(std::span<const std::string> args) const {
    for (const std::string& arg : args) {
      const size_t eq = arg.find('=');
      if (!arg.starts_with("--") || eq == std::string::npos) continue;
      const std::string name = arg.substr(0, eq);
      const CLI::Option* option = CampaignOption(name);
      if (option && option->get_expected_max() == 0) return name;
    }
    return std::nullopt;
  }

  const Subcommand* Selected() const {
    for (const Subcommand& sub : subcommands_)
      if (sub.app->parsed()) return &sub;
    return nullptr;
  }

  void CheckUnknownOptions() const {
    // CLI11 keeps the "--" that ends the options among the extras.
    const std::vector<std::string> extras = root_.remaining();
    const auto unknown = std::find_if(extras.begin(), extras.end(),
                                      [](const std::string& e) { return e != "--"; });
    if (unknown == extras.end()) return;
    // A value after "=" may be a secret: it never goes into a message.
    const std::string name = unknown->substr(0, unknown->find('='));
    if (const Subcommand* selected = InCampaign() ? Selected() : nullptr) {
      if (selected->app->get_option_no_throw(name))
        Fail(name + " goes after 'campaign " + std::string(selected->entry->name) + " JOURNAL'");
      if (CampaignOption(name))
        Fail(name + " is not an option of 'campaign " + std::string(selected->entry->name) + "'");
    }
    Fail("unknown option '" + name + "'");
  }

  // The value of `option`, given at most once.
  void Take(const CLI::Option& option, std::string_view name, std::optional<std::string>& value) const {
    if (option.count() == 0) return;
    if (option.count() > 1) Fail("option '" + std::string(name) + "' given more than once");
    value = option.results().front();
  }

  bool TakeFlag(const CLI::Option& option, std::string_view name) const {
    for (const std::string& result : option.results())
      if (result != "true") Fail("option '" + std::string(name) + "' takes no value");
    return option.count() > 0;
  }

  // --dump, or --dump=pretty.
  void TakeDump(const CLI::Option& option, CommandLine& cl) const {
    for (const std::string& result : option.results()) {
      if (result == "pretty")
        cl.dumpPretty = true;
      else if (result != "true")
        Fail("option '--dump' takes no value but =pretty");
    }
    cl.dump = option.count() > 0;
  }

  CommandLine ToolOptions() const {
    CommandLine cl;
    for (size_t i = 0; i < std::size(kOptions); ++i) {
      const OptionSpec& o = kOptions[i];
      if (tool_[i]->count() > 0) ++cl.optionsGiven;
      std::visit(
          [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, bool C::*>) {
              if (member == &C::dump)
                TakeDump(*tool_[i], cl);
              else
                cl.*member = TakeFlag(*tool_[i], o.name);
            }
            else if constexpr (std::is_same_v<Member, std::optional<std::string> C::*>)
              Take(*tool_[i], o.name, cl.*member);
            else
              TakeNumber(*tool_[i], o.name, cl.*member);
          },
          o.target);
    }
    return cl;
  }

  CampaignLine Campaign(bool help) const {
    CampaignLine line;
    const Subcommand* selected = Selected();
    if (!selected) {
      if (!campaignWords_.empty() && !help)
        Fail("unknown campaign command '" + campaignWords_.front() + "'");
      return line;
    }
    line.command = selected->entry->command;
    line.subcommand = selected->entry->name;
    if (!selected->words.empty()) {
      line.journal = selected->words.front();
      line.params.assign(selected->words.begin() + 1, selected->words.end());
    }
    line.args = selected->args;
    return line;
  }

  // The index of `word` in `args` from `from` on.
  static size_t Position(std::span<const std::string> args, const std::string& word, size_t from) {
    for (size_t i = from; i < args.size(); ++i)
      if (args[i] == word) return i;
    return from;
  }

  CLI::App root_{"", "tolumbra"};
  std::vector<CLI::Option*> tool_;  // in the order of kOptions
  std::vector<std::string> words_;  // OPERATION, then NAME=VALUE
  CLI::App* operations_ = nullptr;
  std::vector<std::string> operationsWords_;  // refused
  CLI::App* campaign_ = nullptr;
  std::vector<std::string> campaignWords_;  // an unknown command's name
  std::deque<Subcommand> subcommands_;      // a deque keeps each one's words in place
  std::string problem_;                     // what a check of a value refused
  std::map<const CLI::Option*, Number> numbers_;  // the tool's, as the checks read them
};

}  // namespace

std::span<const SourcedOption> SourcedOptions() {
  static const std::vector<SourcedOption> kSourced = [] {
    std::vector<SourcedOption> sourced;
    for (const OptionSpec& o : kOptions)
      if (o.valueFromSource)
        sourced.push_back({o.name, std::get<std::optional<std::string> C::*>(o.target)});
    return sourced;
  }();
  return kSourced;
}

ToolLine ParseToolLine(std::span<const std::string> args) { return Definitions().Parse(args); }

CommandLine ParseCommandLine(std::span<const std::string> args) {
  ToolLine line = ParseToolLine(args);
  if (line.campaign) throw UsageError("a campaign is not a single call", true);
  return std::move(line.options);
}

std::vector<CommandOptions> DefinedCommands() { return Definitions().Commands(); }

std::string HelpText() { return Definitions().ToolHelp(); }

std::string CampaignHelp() { return Definitions().CampaignHelp(); }

std::vector<CampaignOptionName> CampaignOptionsOf(CampaignCommand command) {
  return Definitions().OptionsOf(command);
}

std::vector<std::string> ToolOptionNames() { return Definitions().ToolOptionNames(); }

}  // namespace tolumbra::cli
