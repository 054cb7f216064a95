#pragma once

// Certificates made at test time, in a temporary directory removed again by
// the destructor. One test authority signs the valid, wrong-host and expired
// server certificates; a second authority, which clients do not trust, signs
// the untrusted one. Every server certificate except WrongHost() names
// 127.0.0.1 and localhost.

#include <string>

#include "support/fixture_server.h"

namespace tolumbra::testing {

class TestCertificates final {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The test authority's certificate: the CA file a client should trust.
  const std::string& CaFile() const noexcept { return caFile_; }
  const std::string& Directory() const noexcept { return dir_; }

  const TlsFiles& Valid() const noexcept { return valid_; }
  const TlsFiles& WrongHost() const noexcept { return wrongHost_; }  // names only other.test
  const TlsFiles& Expired() const noexcept { return expired_; }      // ended yesterday
  const TlsFiles& Untrusted() const noexcept { return untrusted_; }  // signed by another authority

 private:
  std::string dir_;
  std::string caFile_;
  TlsFiles valid_, wrongHost_, expired_, untrusted_;
};

}  // namespace tolumbra::testing
