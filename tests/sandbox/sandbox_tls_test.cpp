// The sandbox over https with a certificate made at test time, and the tool
// calling it with that certificate's authority, or refusing it without.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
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

constexpr std::chrono::seconds kRunLimit{30};

class SandboxTls : public ::testing::Test {
 protected:
  void SetUp() override {
    AddDemoAccount(state_, SandboxState::SystemClock());
    port_ = server_.Start("127.0.0.1", 0, {certs_.Valid().certFile, certs_.Valid().keyFile});
    url_ = "https://127.0.0.1:" + std::to_string(port_);
  }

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
  SandboxState state_;
  SandboxServer server_{state_, std::string(kDefaultServiceNamespace)};
  int port_ = 0;
  std::string url_;
};

// The description's fetch and the call each check the certificate.
TEST_F(SandboxTls, ToolTrustingTheAuthorityGetsTheCreditThroughTheDescriptionOrDirectly) {
  for (const auto& mode : std::vector<std::vector<std::string>>{{}, {"--endpoint", url_ + "/soap/v1.asmx"}}) {
    std::vector<std::string> options{"--ca-file", certs_.CaFile()};
    options.insert(options.end(), mode.begin(), mode.end());
    const cli::ChildResult run = Tool(options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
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
  EXPECT_EQ(state_.ReceivedList(), "");
}

TEST_F(SandboxTls, DescriptionAddressesTheHttpsEndpointAndPlainHttpGetsNoAnswer) {
  SandboxClient client(port_, "https", certs_.CaFile());
  auto res = client.Get("/soap/v1.asmx?wsdl");
  ASSERT_TRUE(res) << client.LastError();
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->body, HasSubstr("location=\"" + url_ + "/soap/v1.asmx\""));

  SandboxClient plain(port_);
  plain.SetStallTimeout(std::chrono::seconds(2));
  EXPECT_FALSE(plain.Get("/soap/v1.asmx?wsdl"));
}

TEST(SandboxTlsFiles, UnusableFilesFailTheStartWithTheReason) {
  testing::TestCertificates certs;
  testing::TempDir dir;
  const std::string notPem = dir.Write("not.pem", "not a certificate\n");
  struct Case {
    const char* name;
    TlsFiles files;
    const char* mentions;
  } cases[] = {
      {"missing certificate", {(dir.Path() / "none.pem").string(), certs.Valid().keyFile}, "none.pem"},
      {"key without certificate", {"", certs.Valid().keyFile}, "certificate"},
      {"not PEM", {notPem, notPem}, "https"},
      {"key of another certificate", {certs.Valid().certFile, certs.Untrusted().keyFile}, "https"},
  };
  for (const auto& c : cases) {
    SandboxState state;
    SandboxServer server(state, std::string(kDefaultServiceNamespace));
    try {
      server.Start("127.0.0.1", 0, c.files);
      ADD_FAILURE() << c.name << ": started";
    } catch (const Exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.mentions)) << c.name;
    }
  }
}

}  // namespace
}  // namespace tolumbra::sandbox
