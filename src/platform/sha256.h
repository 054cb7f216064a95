#pragma once

// SHA-256 digests of bytes in memory, computed by OpenSSL's libcrypto.

#include <array>
#include <string_view>

namespace tolumbra {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace tolumbra
