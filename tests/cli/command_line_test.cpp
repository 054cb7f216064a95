/*
 * These tests hand argument vectors to ParseCommandLine and compare the returned CommandLine with
 * the expected fields, or the caught UsageError with its exact text. No test starts a process, so
 * the vectors hold just what follows the program name. Values stay plain text at this stage: the
 * timeout is compared with "5", not with a number.
 */
#include "cli/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/usage_error.h"

namespace tolumbra::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

CommandLine Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CommandLine, TakesOptionsInBothFormsAndAnywhereBeforeDoubleDash) {
  // The "5" after --timeout and the file after --wsdl are taken as option values, so they become
  // neither the operation nor a parameter. Options may also follow the operation.
  CommandLine cl = Parse({"--json", "--wsdl", "file.wsdl", "GetStatusByApikey", "apikey=k",
                          "--service=v2", "messageid=1,2", "--dump", "--timeout", "5"});
  EXPECT_TRUE(cl.json);
  EXPECT_TRUE(cl.dump);
  EXPECT_EQ(cl.wsdl, "file.wsdl");
  EXPECT_EQ(cl.service, "v2");
  EXPECT_EQ(cl.timeout, "5");
  EXPECT_EQ(cl.operation, "GetStatusByApikey");
  ASSERT_EQ(cl.params.size(), 2u);
  EXPECT_EQ(cl.params[0].name, "apikey");
  EXPECT_EQ(cl.params[0].value, "k");
  EXPECT_EQ(cl.params[1].name, "messageid");
  EXPECT_EQ(cl.params[1].value, "1,2");
}

TEST(CommandLine, KeepsValuesVerbatimIncludingEqualsSignsAndSources) {
  // The first "=" splits name from value, so "message=a=b" gives "a=b". The text after "--" that
  // looks like an option remains a value and leaves json false.
  CommandLine cl = Parse({"op", "message=a=b", "apikey=-", "password=@file", "sender=", "--",
                          "statusmessage=--json"});
  ASSERT_EQ(cl.params.size(), 5u);
  EXPECT_EQ(cl.params[0].value, "a=b");
  EXPECT_EQ(cl.params[1].value, "-");
  EXPECT_EQ(cl.params[2].value, "@file");
  EXPECT_EQ(cl.params[3].value, "");
  EXPECT_EQ(cl.params[4].value, "--json");
  EXPECT_FALSE(cl.json);
}

TEST(CommandLine, HelpNeedsNoOperation) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  // An empty command line parses without an error and leaves the operation empty for the caller to
  // notice.
  EXPECT_TRUE(Parse({}).operation.empty());
}

struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.message; }

class CommandLineErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(CommandLineErrors, FailWithUsageErrorNamingTheProblem) {
  try {
    ParseCommandLine(GetParam().args);
    FAIL() << "no usage error";
  } catch (const UsageError& e) {
    // The comparison is for equality, so rewording a message means changing the table too.
    EXPECT_EQ(e.Message(), GetParam().message);
  }
}

// Positions count from one over the whole vector: "op" is 1, "apikey=k" is 2, and "=v", whose name
// is empty, is argument 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(BadCase{{"--frobnicate", "op"}, "unknown option '--frobnicate'"},
                      BadCase{{"op", "--wsdl"}, "option '--wsdl' needs a value"},
                      BadCase{{"--json=yes", "op"}, "option '--json' takes no value"},
                      BadCase{{"--port", "a", "--port", "b", "op"},
                              "option '--port' given more than once"},
                      BadCase{{"op", "apikey=k", "=v"}, "argument 3 is not NAME=VALUE"}));

TEST(CommandLine, NeverQuotesWhatMayBeASecret) {
  for (std::vector<std::string> args : {std::vector<std::string>{"op", "S3CRET-KEY"},
                                        std::vector<std::string>{"--apikey=S3CRET-KEY", "op"}}) {
    try {
      ParseCommandLine(args);
      // Unlike FAIL, this does not leave the test, so the second argument list is still tried.
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& e) {
      EXPECT_THAT(e.Message(), Not(HasSubstr("S3CRET")));
    }
  }
}

}  // namespace
}  // namespace tolumbra::cli
