#pragma once

// Byte-level mutations of well-formed documents, for holding a quick reader
// against the general parser: deletions, insertions of the characters that
// matter to the grammar, replacements and repeated slices. Repeatable: the
// same sequence of mutants on every run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolumbra::testing {

class Mutator final {
 public:
  // One to three edits of `seed`.
  std::string Mutate(const std::string& seed) {
    static const std::string alphabet =
        std::string("<>&;:\"'=/!-?[]#x1 \n\t\r\xC3\xA9\xFF\x01", 25) + std::string(1, '\0');
    std::string m = seed;
    const int edits = 1 + static_cast<int>(Next() % 3);
    for (int k = 0; k < edits && !m.empty(); ++k) {
      const size_t at = Next() % m.size();
      switch (Next() % 4) {
        case 0: m.erase(at, 1); break;
        case 1: m.insert(at, 1, alphabet[Next() % alphabet.size()]); break;
        case 2: m[at] = alphabet[Next() % alphabet.size()]; break;
        default: {
          const size_t len = 1 + Next() % 12;
          m.insert(at, m.substr(Next() % m.size(), len));
        }
      }
    }
    return m;
  }

 private:
  size_t Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>(state_ >> 33);
  }
  uint64_t state_ = 0x9E3779B97F4A7C15u;
};

}  // namespace tolumbra::testing
