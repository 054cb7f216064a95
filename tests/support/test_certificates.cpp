/*
 * Builds a small test PKI with OpenSSL and writes it as PEM files into a fresh temporary
 * directory. The constructor makes two self-signed authorities, then walks a table of four server
 * certificates, each with its own key and signed by one of the two. Only the first authority's
 * certificate is written out; the second exists in memory just long enough to sign. Check turns
 * the failures it is given into std::runtime_error.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tolumbra::testing {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key NewKey() {
  Key k(EVP_EC_gen("P-256"));
  Check(k != nullptr, "key generation");
  return k;
}

// The context carries issuer and subject because values such as "hash" and "keyid:always" are
// computed from those certificates, so the subject's public key must be set before this is called.
// X509_add_ext stores a copy, which is why the extension is freed here; -1 appends it after the
// existing ones.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Validity in days relative to now: [fromDays, toDays].
Cert MakeCert(EVP_PKEY* key, const char* commonName, long serial, long fromDays, long toDays,
              X509* issuer, EVP_PKEY* issuerKey, const char* subjectAltName, bool isCa) {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Offsets are in seconds: the expired certificate's -10 and -1 days become -864000 and -86400, a
  // window that closed one day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tolumbra test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate signs itself. Its issuer name is then its own subject, so
  // the subject entries have to be filled in before this point.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificates' authority key identifier is taken from this value, so an authority
    // needs it before it can issue them.
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  // X509_sign returns the signature's length, or 0 on failure. A null issuerKey selects the
  // certificate's own key, matching the self-signed case.
  Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void WriteCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write certificate");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

// No cipher and no passphrase are given, so the key is stored unencrypted and can be loaded
// without a prompt.
void WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "cannot write key");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolumbra-pki-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "temporary directory");
  dir_ = pattern;
  const auto path = [&](const char* name) { return dir_ + "/" + name; };

  Key caKey = NewKey();
  Cert ca = MakeCert(caKey.get(), "Tolumbra Test CA", 1, -1, 30, nullptr, nullptr, nullptr, true);
  caFile_ = path("ca.pem");
  WriteCert(caFile_, ca.get());

  Key otherCaKey = NewKey();
  Cert otherCa =
      MakeCert(otherCaKey.get(), "Untrusted Test CA", 2, -1, 30, nullptr, nullptr, nullptr, true);

  // One row of the table: where to store the file names, and what to certify. The issuer pointers
  // are borrowed from ca, otherCa and their keys, which must outlive the loop.
  struct Leaf {
    TlsFiles* files;
    const char* stem;
    long from, to;
    X509* issuer;
    EVP_PKEY* issuerKey;
    const char* altName;
  };
  const char* loopback = "IP:127.0.0.1,DNS:localhost";
  const Leaf leaves[] = {
      {&valid_, "valid", -1, 30, ca.get(), caKey.get(), loopback},
      {&wrongHost_, "wrong-host", -1, 30, ca.get(), caKey.get(), "DNS:other.test"},
      {&expired_, "expired", -10, -1, ca.get(), caKey.get(), loopback},
      {&untrusted_, "untrusted", -1, 30, otherCa.get(), otherCaKey.get(), loopback},
  };
  // The servers get serials 10 to 13, apart from the authorities' 1 and 2.
  long serial = 10;
  for (const Leaf& leaf : leaves) {
    Key key = NewKey();
    Cert cert = MakeCert(key.get(), leaf.stem, serial++, leaf.from, leaf.to, leaf.issuer,
                         leaf.issuerKey, leaf.altName, false);
    // files points at a member of this object, so the loop fills in what the accessors return; the
    // stem "wrong-host" gives wrong-host.pem and wrong-host.key.
    leaf.files->certFile = path((std::string(leaf.stem) + ".pem").c_str());
    leaf.files->keyFile = path((std::string(leaf.stem) + ".key").c_str());
    WriteCert(leaf.files->certFile, cert.get());
    WriteKey(leaf.files->keyFile, key.get());
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace tolumbra::testing
