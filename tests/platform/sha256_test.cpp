/*
 * Checks Sha256 by writing each digest as lower-case hex and comparing it with the expected text.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tolumbra {
namespace {

std::string Hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Taking the byte as unsigned keeps values from 0x80 up non-negative, so both halves index
  // kDigits from 0 to 15: 0xE3 gives 'e', then '3'.
  for (const unsigned char byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The test vectors of FIPS 180-2, and bytes that are not text.
TEST(Sha256Test, DigestsMatchTheStandardsVectors) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Case& c : cases) {
    // Cut to 20 bytes because one case is a million letters long.
    SCOPED_TRACE(c.bytes.substr(0, 20));
    EXPECT_EQ(Hex(Sha256(c.bytes)), c.digest);
  }
}

}  // namespace
}  // namespace tolumbra
