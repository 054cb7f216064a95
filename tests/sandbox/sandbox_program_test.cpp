// The installed programs themselves: what they print before serving or
// opening a window.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

struct ProgramRun {
  // Stays -1 when the shell could not be started or did not end by a normal exit.
  int status = -1;
  std::string output;  // standard output and standard error
};

// The command goes through the shell, so callers put the program's path in single quotes.
ProgramRun RunProgram(const std::string& command) {
  ProgramRun run;
  // A program that starts serving instead of exiting would block the test; timeout ends it after
  // 20 seconds and itself exits with 124, which none of the tests expects. The redirection merges
  // both streams into the one pipe.
  FILE* pipe = popen(("timeout 20 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  // pclose waits for the shell and returns a wait status, not an exit code, so it has to be
  // unpacked before it can be compared with 0, 1 or 2.
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(Programs, VersionNamesTheVersionAndForClientsTheBuildsServiceUrlAndNamespace) {
  // MatchesRegex has to match the whole output, so an extra line fails the test. The namespace
  // must end in a slash, because operation names are appended to it directly.
  const std::string settings =
      "service URL: https?://[^\n]+\nservice namespace: http[^\n]+/\n";
  struct Case {
    std::string program, name;
    bool settings;
  };
  const std::vector<Case> cases = {{TOLUMBRA_SANDBOX_PROGRAM, "tolumbra-sandbox", false},
                                   {TOLUMBRA_WINDOW_PROGRAM, "tolumbra-sms", true}};  // needs no display
  for (const Case& c : cases) {
    // Both display variables are removed, so the window program must answer without trying to
    // reach a display, also on a developer's desktop.
    const ProgramRun run = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY '" + c.program + "' --version");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_THAT(run.output, MatchesRegex(c.name + " [0-9]+\\.[0-9]+\\.[0-9]+\n" +
                                         (c.settings ? settings : std::string())))
        << c.name;
  }
}

TEST(Programs, SandboxSaysWhyItCannotListenAndHowToChooseAnotherPort) {
  // The test takes a port itself and keeps it listening while the program tries to bind the same
  // one.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t length = sizeof address;
  // The bind left the port at 0, so the kernel chose a free one; reading the address back tells
  // which.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  const ProgramRun run = RunProgram(std::string("'") + TOLUMBRA_SANDBOX_PROGRAM + "' --port " +
                             std::to_string(port));
  // Closed after the run has ended; any earlier and the program could get the port and start
  // serving.
  close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("127.0.0.1:" + std::to_string(port) + ": Address already in use\n"));
  EXPECT_THAT(run.output, HasSubstr("--port N"));
  EXPECT_THAT(run.output, HasSubstr("TOLUMBRA_SANDBOX_PORT"));
}

}  // namespace

namespace {

TEST(Programs, SandboxAnswersHelpAndMistakesAsTheToolDoes) {
  // Each mistake ends with this line, and the outputs are compared whole, so usage errors must
  // print nothing else.
  const std::string hint = "Try 'tolumbra-sandbox --help' for more information.\n";
  struct Case {
    std::string args;
    int status;
    std::string output;
  };
  // Status 2 marks a mistake in the arguments, against 1 for a failure to start. 70000 is refused
  // because ports end at 65535.
  const std::vector<Case> cases = {
      {"--port", 2, "tolumbra-sandbox: option '--port' needs a value\n" + hint},
      {"--no-such-option=x", 2, "tolumbra-sandbox: unknown option '--no-such-option'\n" + hint},
      {"--credit 1 --credit 2", 2, "tolumbra-sandbox: option '--credit' given more than once\n" + hint},
      {"--port 70000", 2, "tolumbra-sandbox: '70000' is not a port number\n" + hint},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(std::string("'") + TOLUMBRA_SANDBOX_PROGRAM + "' " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.output, c.output) << c.args;
  }
  for (const std::string help : {"--help", "-h"}) {
    const ProgramRun run = RunProgram(std::string("'") + TOLUMBRA_SANDBOX_PROGRAM + "' " + help);
    EXPECT_EQ(run.status, 0) << help;
    // The closing wildcard takes in the rest of the help text, as the pattern must cover the whole
    // output.
    EXPECT_THAT(run.output, MatchesRegex("usage: tolumbra-sandbox \\[--port N\\].*")) << help;
    EXPECT_THAT(run.output, HasSubstr("  --tls-key FILE   the certificate's PEM private key\n")) << help;
  }
}

TEST(Programs, SandboxTakesACertificateOnlyWithItsKey) {
  // Each option is given alone. The missing pair is reported with status 2, before the unreadable
  // file could matter.
  for (const std::string option : {"--tls-cert", "--tls-key"}) {
    const ProgramRun run = RunProgram(std::string("'") + TOLUMBRA_SANDBOX_PROGRAM + "' --port 0 " + option +
                                      " /nonexistent.pem");
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_THAT(run.output, HasSubstr("--tls-cert and --tls-key go together")) << option;
  }
  // With both options present the arguments are in order, so the failure to read the file is a
  // start failure with status 1.
  const ProgramRun run = RunProgram(std::string("'") + TOLUMBRA_SANDBOX_PROGRAM +
                                    "' --port 0 --tls-cert /nonexistent.pem --tls-key /nonexistent.pem");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("Cannot read the TLS certificate /nonexistent.pem"));
  // The advice about another port belongs to a failed listen and would mislead here.
  EXPECT_THAT(run.output, Not(HasSubstr("--port N")));
}

}  // namespace
