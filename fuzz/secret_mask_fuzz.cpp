// The masking of --dump over any document: well formed or not, libxml2's
// rewrite and the textual scan must neither fail nor let a secret through as
// written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/secret_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tolumbra::cli::SecretMask mask = [] {
    tolumbra::cli::SecretMask m;
    m.Add("abcd-1234");
    m.Add("p<w&d9");
    return m;
  }();
  const std::string masked = mask.ApplyToDocument(std::string(reinterpret_cast<const char*>(data), size));
  if (masked.find("abcd-1234") != std::string::npos || masked.find("p<w&d9") != std::string::npos) std::abort();
  return 0;
}
