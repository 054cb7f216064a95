#pragma once

// The account's API key as a campaign holds it: in memory only, never
// written to the journal, a message or a stream.

#include <string>
#include <utility>

namespace tolumbra::campaign {

class ApiKey final {
 public:
  ApiKey() = default;
  explicit ApiKey(std::u16string value) : value_(std::move(value)) {}

  const std::u16string& Value() const noexcept { return value_; }
  bool Empty() const noexcept { return value_.empty(); }

 private:
  std::u16string value_;
};

}  // namespace tolumbra::campaign
