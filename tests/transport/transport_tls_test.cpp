// Certificate checks over https, with an authority made at test time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "support/test_certificates.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

using ::testing::EndsWith;
using testing::Answer;
using testing::FixtureServer;
using testing::TestCertificates;
using testing::TlsFiles;

class TransportTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new TestCertificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // Posts to a server with these files; the error message, empty on success.
  static std::string PostTo(const TlsFiles& files, bool ignoreInvalid, bool get = false) {
    FixtureServer server(files);
    server.Enqueue(Answer::Xml("<r/>"));
    THTTPReqResp transport;
    transport.SetURL(server.Url("/soap"));
    transport.CAFile = certs_->CaFile();
    if (ignoreInvalid) transport.Options += InvokeOption::soIgnoreInvalidCerts;
    std::string response;
    try {
      if (get) {
        transport.Get(response);
      } else {
        transport.Execute("<x/>", response);
      }
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.StatusCode(), 0);
      EXPECT_THAT(e.Message(), EndsWith(" - URL:" + server.Url("/soap") + " - SOAPAction:\"\""));
      EXPECT_EQ(server.RequestCount(), 0u) << "nothing is sent to a server that failed the check";
      EXPECT_FALSE(transport.RequestSent());
      return e.Message();
    }
    EXPECT_EQ(response, "<r/>");
    return {};
  }

  static TestCertificates* certs_;
};

TestCertificates* TransportTls::certs_ = nullptr;

TEST_F(TransportTls, VerifiesChainHostAndPeriodUnlessRelaxed) {
  struct Case {
    const char* name;
    const TlsFiles& files;
    bool strictPasses;
    bool relaxedPasses;
  };
  const Case cases[] = {
      {"trusted", certs_->Valid(), true, true},
      {"wrong host name", certs_->WrongHost(), false, true},
      {"expired", certs_->Expired(), false, true},
      {"untrusted authority", certs_->Untrusted(), false, false},
  };
  for (const Case& c : cases) {
    for (bool get : {false, true}) {
      EXPECT_EQ(PostTo(c.files, false, get).empty(), c.strictPasses) << c.name << (get ? " GET" : " POST");
      EXPECT_EQ(PostTo(c.files, true, get).empty(), c.relaxedPasses) << c.name << (get ? " GET" : " POST") << " relaxed";
    }
  }
}

}  // namespace
}  // namespace tolumbra
