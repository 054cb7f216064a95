#include "platform/tls_setup.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace tolumbra::http {
namespace {

// Waives only the host name and the validity period; every other finding,
// an unknown authority above all, still fails the handshake.
int RelaxedVerify(int ok, X509_STORE_CTX* store) {
  if (ok) return 1;
  switch (X509_STORE_CTX_get_error(store)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      // Cleared too, or the handshake's result would still carry the error.
      X509_STORE_CTX_set_error(store, X509_V_OK);
      return 1;
    default:
      return 0;
  }
}

CURLcode RelaxingContext(CURL*, void* sslCtx, void* userData) {
  auto* ctx = static_cast<SSL_CTX*>(sslCtx);
  const auto* context = static_cast<const TlsContext*>(userData);
  // The name check moves into the chain verification, where the callback
  // can see it; the client's own check is off for this mode only.
  std::string host = context->host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, RelaxedVerify);
  return CURLE_OK;
}

}  // namespace

void ApplyTls(CURL* handle, const TlsContext& context) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  if (!context.options.caFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, context.options.caFile.c_str());
  }
#ifdef _WIN32
  else {
    // The system's store on Windows is the Windows one: it follows Windows
    // Update and the authorities an organisation adds, which a bundle shipped
    // beside the program would not.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
#endif
  if (context.options.ignoreInvalidCerts) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, RelaxingContext);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &context);
    // A session made under relaxed checks must not be resumed by a strict transfer.
    curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  } else {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  }
}

}  // namespace tolumbra::http
