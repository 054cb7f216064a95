#pragma once

// The descriptions this process parsed last, by location. A document is still
// read every time; when its bytes equal those a kept model was parsed from at
// the same location, that model serves again instead of a new parse. Bytes
// up to a size are kept and compared as they are (a microsecond for a
// description of tens of KB, against fifteen for its digest); larger ones
// by length and SHA-256. Every document is kept on its own, an import like
// the description: each model reused stands for bytes that were just read.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"
#include "wsdl/description_model.h"

namespace tolumbra::wsdl {

class ParsedDescriptions final {
 public:
  static constexpr size_t kDefaultCapacity = 8;
  static constexpr size_t kDefaultBytesKept = size_t{1} << 20;

  // Keeps the models of at most `capacity` locations, the least recently used
  // going first, with the bytes of those up to `bytesKept` long.
  explicit ParsedDescriptions(size_t capacity = kDefaultCapacity,
                              size_t bytesKept = kDefaultBytesKept);
  ParsedDescriptions(const ParsedDescriptions&) = delete;
  ParsedDescriptions& operator=(const ParsedDescriptions&) = delete;

  // The one every load of the process uses; safe to share between threads.
  static ParsedDescriptions& Process();

  // The model of `bytes`, read from `location`: the kept one when it was
  // parsed from equal bytes there, else a new parse, kept in place of any
  // other for that location. A parse that fails (EDOMParseError) keeps
  // nothing. The model is never changed once it is returned.
  std::shared_ptr<const DescriptionModel> Parse(std::string_view location, std::string_view bytes);

  // Locations kept, at most the capacity.
  size_t Size() const;
  void Clear();

 private:
  struct Entry {
    std::string location;
    size_t size = 0;
    std::string bytes;      // up to bytesKept_ long
    Sha256Digest digest{};  // of longer ones
    std::shared_ptr<const DescriptionModel> model;
  };

  const size_t capacity_, bytesKept_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // most recently used first
};

}  // namespace tolumbra::wsdl
