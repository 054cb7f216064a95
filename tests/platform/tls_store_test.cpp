// On Windows a server is checked against the Windows certificate store when
// no CA file is named. scripts/test-windows serves https from the sandbox
// with a certificate of a throw-away authority and names them in
// TOLUMBRA_TEST_HTTPS_URL and TOLUMBRA_TEST_CA_FILE (PEM). Adding to the
// user's root store asks the user on Windows itself; under Wine it does not.

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http_connection.h"
#include "platform/http_error.h"

namespace tolumbra::http {
namespace {

std::vector<BYTE> DerOfPem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return {};
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
  return der;
}

// An authority in the user's root store for as long as the value lives. It
// leaves through the store's registry part: removing it through the system
// store's collection leaves it in place under Wine.
class TrustedRoot {
 public:
  explicit TrustedRoot(std::vector<BYTE> der) : der_(std::move(der)) {
    added_ = CertAddEncodedCertificateToSystemStoreW(L"ROOT", der_.data(), static_cast<DWORD>(der_.size()));
  }
  ~TrustedRoot() {
    if (!added_) return;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    PCCERT_CONTEXT own =
        CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(), static_cast<DWORD>(der_.size()));
    if (store && own) {
      if (PCCERT_CONTEXT found =
              CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, own, nullptr))
        CertDeleteCertificateFromStore(found);  // frees `found` too
    }
    if (own) CertFreeCertificateContext(own);
    if (store) CertCloseStore(store, 0);
  }
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;
  bool Added() const { return added_; }

 private:
  std::vector<BYTE> der_;
  bool added_ = false;
};

class WindowsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* url = std::getenv("TOLUMBRA_TEST_HTTPS_URL");
    const char* ca = std::getenv("TOLUMBRA_TEST_CA_FILE");
    if (!url || !ca) GTEST_SKIP() << "no https server named (scripts/test-windows names one)";
    url_ = url;
    caFile_ = ca;
  }

  // The answer's status; the client's error text on a failed transfer.
  std::string Get(const ConnectionOptions& options) {
    Connection connection;
    Request request;
    request.url = url_;
    request.keepAlive = false;
    int status = 0;
    ResponseHandlers handlers;
    handlers.onHead = [&](ResponseHead& head) { status = head.status; };
    handlers.onBody = [](std::string_view) {};
    try {
      connection.Perform(request, options, handlers);
    } catch (const TransferError& e) {
      return e.what();
    }
    return std::to_string(status);
  }

  std::string url_, caFile_;
};

TEST_F(WindowsStoreTest, TrustsWhatTheWindowsStoreTrusts) {
  ConnectionOptions options;
  options.connectTimeout = options.stallTimeout = std::chrono::seconds(10);
  options.totalTimeout = std::chrono::seconds(20);
  EXPECT_NE(Get(options).find("certificate"), std::string::npos) << "an unknown authority was trusted";

  ConnectionOptions withFile = options;
  withFile.tls.caFile = caFile_;
  EXPECT_EQ(Get(withFile), "200") << "the named CA file was not used";

  std::vector<BYTE> der = DerOfPem(caFile_);
  ASSERT_FALSE(der.empty()) << "cannot read " << caFile_;
  {
    TrustedRoot root(std::move(der));
    ASSERT_TRUE(root.Added());
    EXPECT_EQ(Get(options), "200") << "the store's authority was not trusted";
  }
  EXPECT_NE(Get(options).find("certificate"), std::string::npos) << "trusted after leaving the store";
}

}  // namespace
}  // namespace tolumbra::http
