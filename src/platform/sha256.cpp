#include "platform/sha256.h"

#include <openssl/evp.h>

#include "platform/exception.h"

namespace tolumbra {

namespace {

// Fetched once for the process: an implicit fetch on every digest would look
// the algorithm up again each time.
const EVP_MD* Sha256Algorithm() {
  static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return algorithm;
}

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  const EVP_MD* algorithm = Sha256Algorithm();
  if (!algorithm || EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, algorithm, nullptr) != 1 ||
      size != digest.size())
    throw Exception("SHA-256 is not available");
  return digest;
}

}  // namespace tolumbra
