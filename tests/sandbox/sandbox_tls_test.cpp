// The sandbox over https with a certificate made at test time, and the tool
// calling it with that certificate's authority, or refusing it without.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "platform/exception.h"
#include "platform/xml_document.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"
#include "sandbox_http_client.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace tolumbra::sandbox {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Bounds the wait for each child process, so a program that hangs ends as a timed-out result and
// does not block the test run.
constexpr std::chrono::seconds kRunLimit{30};

// Runs the sandbox inside the test process and the command-line tool as a child process, so the
// certificate check happens over a real connection.
class SandboxTls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The account is added before the server starts, so no call can reach a state without it.
    AddDemoAccount(state_, SandboxState::SystemClock());
    // Port 0 lets the system pick a free port. Start returns the one chosen, so the URL can only
    // be built afterwards.
    port_ = server_.Start("127.0.0.1", 0, {certs_.Valid().certFile, certs_.Valid().keyFile});
    url_ = "https://127.0.0.1:" + std::to_string(port_);
  }

  // Puts the service URL before the given options and the method with its argument after them.
  // Both spellings of the proxy variable are set because programs differ in which one they read; a
  // proxy must not come between the tool and the loopback address. The counter gives each run its
  // own folder.
  cli::ChildResult Tool(std::vector<std::string> options) {
    options.insert(options.begin(), {"--service-url", url_});
    options.insert(options.end(), {"RemainCreditByApiKey", "apikey=demo-key-0001"});
    cli::Child child(TOLUMBRA_CLI_PROGRAM, options,
                     {"no_proxy=127.0.0.1,localhost", "NO_PROXY=127.0.0.1,localhost", "LANG=C.UTF-8"},
                     dir_.Path() / ("run" + std::to_string(runs_++)));
    cli::ChildResult result = child.Wait(kRunLimit);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  testing::TestCertificates certs_;
  testing::TempDir dir_;
  int runs_ = 0;
  // The server is constructed with this state, so the state is declared first and destroyed after
  // the server. The certificates stand earlier still and outlast both.
  SandboxState state_;
  SandboxServer server_{state_, std::string(kDefaultServiceNamespace)};
  int port_ = 0;
  std::string url_;
};

// The description's fetch and the call each check the certificate.
TEST_F(SandboxTls, ToolTrustingTheAuthorityGetsTheCreditThroughTheDescriptionOrDirectly) {
  // The empty list makes the tool find the endpoint through the description; the other names it
  // directly and skips that fetch.
  for (const auto& mode : std::vector<std::vector<std::string>>{{}, {"--endpoint", url_ + "/soap/v1.asmx"}}) {
    std::vector<std::string> options{"--ca-file", certs_.CaFile()};
    options.insert(options.end(), mode.begin(), mode.end());
    const cli::ChildResult run = Tool(options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The whole output is compared: the credit on one line, then the status code and its text on
    // the next.
    EXPECT_EQ(run.out, std::to_string(kDemoCredit) + "\n0 OK\n") << run.err;
  }
}

TEST_F(SandboxTls, ToolRefusesTheSandboxWithoutTheAuthority) {
  for (const auto& mode : std::vector<std::vector<std::string>>{{}, {"--endpoint", url_ + "/soap/v1.asmx"}}) {
    const cli::ChildResult run = Tool(mode);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("certificate")) << run.err;
  }
  // An error message alone would not prove that the call was held back, so the state's received
  // list must be empty too.
  EXPECT_EQ(state_.ReceivedList(), "");
}

TEST_F(SandboxTls, DescriptionAddressesTheHttpsEndpointAndPlainHttpGetsNoAnswer) {
  SandboxClient client(port_, "https", certs_.CaFile());
  auto res = client.Get("/soap/v1.asmx?wsdl");
  // An ASSERT, because the lines below dereference the response.
  ASSERT_TRUE(res) << client.LastError();
  EXPECT_EQ(res->status, 200);
  // The address must carry both the https scheme and the port picked at the start, or a client
  // following the description would go to the wrong place.
  EXPECT_THAT(res->body, HasSubstr("location=\"" + url_ + "/soap/v1.asmx\""));

  SandboxClient plain(port_);
  // Limits the wait in case the server keeps the unencrypted connection open without replying.
  plain.SetStallTimeout(std::chrono::seconds(2));
  EXPECT_FALSE(plain.Get("/soap/v1.asmx?wsdl"));
}

TEST(SandboxTlsFiles, UnusableFilesFailTheStartWithTheReason) {
  testing::TestCertificates certs;
  testing::TempDir dir;
  const std::string notPem = dir.Write("not.pem", "not a certificate\n");
  // One byte over the limit, 1048577 bytes. The expected message below spells the limit out as
  // 1048576, so changing the constant means changing that text as well.
  const std::string oversized = dir.Write("big.key", std::string(SandboxServer::kMaxTlsFileBytes + 1, 'A'));
  // The cases fail at different points: a file that cannot be read, a key given alone, contents
  // that are not PEM, and two readable files that do not belong together.
  struct Case {
    const char* name;
    TlsFiles files;
    std::string mentions;
  } cases[] = {
      {"missing certificate", {(dir.Path() / "none.pem").string(), certs.Valid().keyFile}, "none.pem"},
      {"key without certificate", {"", certs.Valid().keyFile}, "certificate"},
      {"not PEM", {notPem, notPem}, "https"},
      {"key of another certificate", {certs.Valid().certFile, certs.Untrusted().keyFile}, "https"},
      {"certificate is a folder", {dir.Path().string(), certs.Valid().keyFile},
       "Cannot read the TLS certificate"},
      {"key over the size bound", {certs.Valid().certFile, oversized},
       "Cannot read the TLS key " + oversized + ": The file exceeds the size limit of 1048576 bytes"},
  };
  for (const auto& c : cases) {
    // A new state and server for each case, so one failed start cannot influence the next.
    SandboxState state;
    SandboxServer server(state, std::string(kDefaultServiceNamespace));
    // Bad files must be reported as a general Exception and not as a ListenError. Handlers are
    // tried in order, so the ListenError one stands first to catch the wrong kind before the
    // broader handler could accept it.
    try {
      server.Start("127.0.0.1", 0, c.files);
      ADD_FAILURE() << c.name << ": started";
    } catch (const ListenError& e) {
      ADD_FAILURE() << c.name << ": taken for a listen failure: " << e.what();
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.mentions)) << c.name;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
// Clang reports the sanitizer through this feature test, while GCC defines the macro checked
// above.
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The program under a bound on its memory, so that one that reads without
// limit fails at once instead of taking the machine's memory. The address
// sanitizer reserves far more address space than any bound would allow, so
// under it the bound is its allocator's largest allocation instead.
class SandboxProgram : public ::testing::Test {
 protected:
  cli::Child Start(const std::vector<std::string>& args) {
    // The shell takes the program path as $0 and its arguments as "$@", so they need no quoting of
    // their own. The bound is in KiB, and 1048576 KiB is 1 GiB; && keeps the program from starting
    // if the bound cannot be set. exec replaces the shell, so signals and the exit status belong
    // to the program itself.
    std::string command = kAddressSanitizer ? "exec \"$0\" \"$@\"" : "ulimit -v 1048576 && exec \"$0\" \"$@\"";
    std::vector<std::string> argv{"-c", command, TOLUMBRA_SANDBOX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"LANG=C.UTF-8"};
    std::string asan = "ASAN_OPTIONS=max_allocation_size_mb=256:allocator_may_return_null=1";
    // Options already set for the test run are appended after a colon, so they are kept alongside
    // the two given here.
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + inherited;
    env.push_back(asan);
    for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return cli::Child("/bin/sh", argv, env, dir_.Path() / ("run" + std::to_string(runs_++)));
  }

  // Runs the program until it prints its address (then stops it) or ends.
  cli::ChildResult Serve(const std::vector<std::string>& args) {
    cli::Child child = Start(args);
    const auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream out(child.OutPath());
      const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
      // A newline means that a complete line has been written, not just the start of one.
      if (text.find("\n") != std::string::npos) break;
      siginfo_t ended{};  // ended by itself; left for Wait to collect
      // WNOWAIT leaves an ended child uncollected, so Wait can still read its status. With WNOHANG
      // the call also returns 0 when nothing has ended, which is why si_pid is cleared first and
      // then checked. P_ALL matches any child of the test process, so no other child may be
      // running at the same time.
      if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sent even if the program has already ended. It has not been collected yet, so its process id
    // cannot have passed to another process.
    child.Signal(SIGTERM);
    cli::ChildResult result = child.Wait(kRunLimit);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  std::string PrivateCopy(const std::string& from, const std::string& name, std::filesystem::perms mode) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir_.Write(name, bytes);
    // The mode is set after writing, since a mode without owner write could otherwise block the
    // write. It replaces all the permission bits, so the umask has no effect on the result.
    std::filesystem::permissions(path, mode);
    return path;
  }

  testing::TestCertificates certs_;
  testing::TempDir dir_;
  int runs_ = 0;
};

// /dev/zero and /dev/urandom never reach an end, so a program reading them to the end would run
// into the memory bound or the time limit. Exit status 1 with the exact reason shows that it
// stopped by itself.
TEST_F(SandboxProgram, DevicesAsCertificateOrKeyEndTheStartWithExitOneAndTheReason) {
  struct Case {
    const char* name;
    std::string cert, key, says;
  } cases[] = {
      {"endless certificate", "/dev/zero", certs_.Valid().keyFile,
       "tolumbra-sandbox: Cannot read the TLS certificate /dev/zero: Not a regular file\n"},
      {"random key", certs_.Valid().certFile, "/dev/urandom",
       "tolumbra-sandbox: Cannot read the TLS key /dev/urandom: Not a regular file\n"},
  };
  for (const auto& c : cases) {
    cli::Child child = Start({"--port", "0", "--tls-cert", c.cert, "--tls-key", c.key});
    const cli::ChildResult run = child.Wait(kRunLimit);
    EXPECT_FALSE(run.timedOut) << c.name;
    EXPECT_EQ(run.exitStatus, 1) << c.name << " signal " << run.signal;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_THAT(run.err, HasSubstr(c.says)) << c.name;
    // The command line itself is valid, so the error must not come with the description of the
    // options.
    EXPECT_THAT(run.err, Not(HasSubstr("--port N"))) << c.name;
  }
}

TEST_F(SandboxProgram, KeyOpenToOtherUsersIsWarnedOfAndStillServed) {
  using std::filesystem::perms;
  // Owner-only modes stay silent, while a single bit for the group or for others brings the
  // warning. Group write without group read counts too.
  struct Case {
    perms mode;
    bool warned;
  } cases[] = {
      {perms::owner_read | perms::owner_write, false},
      {perms::owner_read, false},
      {perms::owner_read | perms::owner_write | perms::group_read, true},
      {perms::owner_read | perms::others_read, true},
      {perms::owner_read | perms::group_write, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each copy gets a new name, because the owner-read-only file of an earlier case could not
    // simply be written again.
    const std::string key = PrivateCopy(certs_.Valid().keyFile, "key" + std::to_string(n++) + ".pem", c.mode);
    const cli::ChildResult run = Serve({"--port", "0", "--tls-cert", certs_.Valid().certFile, "--tls-key", key});
    // Printed in decimal, so a failure for mode 0600 shows 384 and one for 0640 shows 416.
    const std::string mode = std::to_string(static_cast<int>(c.mode));
    // Serve stops the program with SIGTERM, so 0 here also means that it shuts down in order and
    // is not killed by the signal.
    EXPECT_EQ(run.exitStatus, 0) << mode << run.err;
    EXPECT_THAT(run.out, HasSubstr("Tolumbra SMS sandbox at https://127.0.0.1:")) << mode;
    if (c.warned)
      EXPECT_THAT(run.err, HasSubstr("warning: the TLS key " + key + " is open to other users")) << mode;
    else
      EXPECT_THAT(run.err, Not(HasSubstr("warning"))) << mode;
  }
}

}  // namespace
}  // namespace tolumbra::sandbox
