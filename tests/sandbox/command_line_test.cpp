/*
 * Checks how ParseSandboxCommandLine turns a list of arguments into a request and options, or into
 * a SandboxUsageError. The tests go from an empty list, through the two ways of writing a value,
 * to the requests that override bad arguments and the exact wording of refusals. Each case parses
 * its own list and no server is started, so the order of the tests does not matter.
 */
#include "sandbox/command_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tolumbra::sandbox {
namespace {

using Args = std::vector<std::string>;
using Request = SandboxCommandLine::Request;

TEST(SandboxCommandLine, NoArgumentsServeTheDefaults) {
  const SandboxCommandLine line = ParseSandboxCommandLine(Args{});
  EXPECT_EQ(line.request, Request::Serve);
  EXPECT_EQ(line.options.port, 8731);
  EXPECT_EQ(line.options.bindAddress, "127.0.0.1");
  EXPECT_EQ(line.options.serviceNamespace, "http://api.tolumbra.com/webservices/");
  EXPECT_EQ(line.options.credit, 50000);
  EXPECT_EQ(line.options.rateLimit, 0);
  EXPECT_EQ(line.options.tls.certFile, "");
  EXPECT_EQ(line.options.tls.keyFile, "");
}

TEST(SandboxCommandLine, EveryOptionTakesItsValueSpacedOrAfterEquals) {
  // Both lists give the same values, so one set of checks serves both. The values differ from the
  // defaults, so an option that was ignored would show.
  const Args spaced = {"--port", "0", "--bind", "::1", "--namespace", "https://example.test/ws/",
                       "--credit", "900000", "--rate-limit", "25", "--tls-cert", "c.pem", "--tls-key", "k.pem"};
  const Args joined = {"--port=0", "--bind=::1", "--namespace=https://example.test/ws/", "--credit=900000",
                       "--rate-limit=25", "--tls-cert=c.pem", "--tls-key=k.pem"};
  for (const Args& args : {spaced, joined}) {
    const SandboxCommandLine line = ParseSandboxCommandLine(args);
    // The first argument tells the two spellings apart in a failure: --port for the spaced list,
    // --port=0 for the joined one.
    EXPECT_EQ(line.request, Request::Serve) << args.front();
    EXPECT_EQ(line.options.port, 0) << args.front();
    EXPECT_EQ(line.options.bindAddress, "::1") << args.front();
    EXPECT_EQ(line.options.serviceNamespace, "https://example.test/ws/") << args.front();
    EXPECT_EQ(line.options.credit, 900000) << args.front();
    EXPECT_EQ(line.options.rateLimit, 25) << args.front();
    EXPECT_EQ(line.options.tls.certFile, "c.pem") << args.front();
    EXPECT_EQ(line.options.tls.keyFile, "k.pem") << args.front();
  }
  // Latency is in neither list above, so both spellings and the default are checked here; 60000 is
  // the largest value accepted.
  EXPECT_EQ(ParseSandboxCommandLine(Args{"--latency=250"}).options.latency, std::chrono::milliseconds(250));
  EXPECT_EQ(ParseSandboxCommandLine(Args{"--latency", "60000"}).options.latency, std::chrono::milliseconds(60000));
  EXPECT_EQ(ParseSandboxCommandLine(Args{}).options.latency, std::chrono::milliseconds(0));
}

// Help or version is found even when the rest would be refused: the rows put it beside a bad port,
// an unknown option, a bad latency and a repeated option, before or after them.
TEST(SandboxCommandLine, HelpAndVersionWinOverEverythingElse) {
  const struct {
    Args args;
    Request request;
  } cases[] = {
      {{"--help"}, Request::Help},
      {{"-h"}, Request::Help},
      {{"--port", "abc", "--help"}, Request::Help},
      {{"--version"}, Request::Version},
      {{"--version", "--no-such-option"}, Request::Version},
      {{"--latency", "x", "--version"}, Request::Version},
      {{"--credit", "1", "--credit", "2", "-h"}, Request::Help},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSandboxCommandLine(c.args).request, c.request) << c.args.front();
  EXPECT_NE(SandboxUsage().find("--tls-cert FILE"), std::string_view::npos);
}

// Each row must throw with exactly its message. The upper limits are tried from just outside:
// 65536 for a port and 60001 for latency. After a bare "--" even --port counts as a plain
// argument, which is why that row speaks of an unexpected argument and not of a missing value.
TEST(SandboxCommandLine, MistakesAreNamedInTheToolsWords) {
  const struct {
    Args args;
    std::string message;
  } cases[] = {
      {{"--port"}, "option '--port' needs a value"},
      {{"--port", "0", "--tls-key"}, "option '--tls-key' needs a value"},
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      // A value given with "=" may be a secret: it is never repeated.
      {{"--api-key=s3cret"}, "unknown option '--api-key'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--port", "1", "--port", "2"}, "option '--port' given more than once"},
      {{"serve", "now"}, "The following arguments were not expected: serve now"},
      {{"--", "--port"}, "The following argument was not expected: --port"},
      {{"--port", "abc"}, "'abc' is not a port number"},
      {{"--port", "65536"}, "'65536' is not a port number"},
      {{"--port", "-1"}, "'-1' is not a port number"},
      {{"--credit", "-5"}, "--credit takes a whole number, 0 or more"},
      {{"--rate-limit", "1.5"}, "--rate-limit takes a whole number, 0 or more"},
      {{"--latency", "-1"}, "--latency takes a whole number, 0 or more"},
      {{"--latency", "60001"}, "--latency takes milliseconds, 0 to 60000"},
      {{"--latency", "1", "--latency=2"}, "option '--latency' given more than once"},
      {{"--bind", "::1", "--bind", "127.0.0.1"}, "option '--bind' given more than once"},
      {{"--namespace", "ftp://example.test/"}, "the namespace must be an absolute http URI ending in /"},
      {{"--namespace", "http://example.test"}, "the namespace must be an absolute http URI ending in /"},
      {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--tls-key", "k.pem"}, "--tls-cert and --tls-key go together"},
  };
  for (const auto& c : cases) {
    try {
      ParseSandboxCommandLine(c.args);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the function, so the
      // remaining rows still run.
      ADD_FAILURE() << c.message << ": parsed";
    } catch (const SandboxUsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tolumbra::sandbox
