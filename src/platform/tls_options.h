#pragma once

// How the client checks a server's certificate over https.

#include <string>

namespace tolumbra::http {

struct TlsOptions {
  // PEM file of the authorities to trust; empty means the system's store.
  std::string caFile;
  // Accept a certificate whose host name or validity period does not match.
  // The chain must still lead to a trusted authority.
  bool ignoreInvalidCerts = false;
};

}  // namespace tolumbra::http
