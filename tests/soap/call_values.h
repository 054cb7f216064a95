#pragma once

// Argument values of one call, held where the ValueRefs can point at them.

#include <deque>
#include <string>
#include <vector>

#include "contract/contract.h"

namespace tolumbra::testing {

class CallValues final {
 public:
  CallValues() = default;
  CallValues(const CallValues&) = delete;
  CallValues& operator=(const CallValues&) = delete;

  CallValues& S(std::u16string v) { return Add(strings_, std::move(v)); }
  CallValues& L(int64_t v) { return Add(longs_, v); }
  CallValues& I(int32_t v) { return Add(ints_, v); }
  CallValues& H(int16_t v) { return Add(shorts_, v); }
  CallValues& Strings(ArrayOfString v) { return Add(stringArrays_, std::move(v)); }
  CallValues& Longs(ArrayOfLong v) { return Add(longArrays_, std::move(v)); }
  CallValues& Ints(ArrayOfInt v) { return Add(intArrays_, std::move(v)); }
  CallValues& Records(ArrayOfApiReceive v) { return Add(records_, std::move(v)); }
  // The status pair every operation ends with.
  CallValues& Status(int32_t status, std::u16string message) { return I(status).S(std::move(message)); }

  const std::vector<ValueRef>& Refs() const noexcept { return refs_; }

 private:
  template <typename T>
  CallValues& Add(std::deque<T>& store, T value) {
    store.push_back(std::move(value));
    refs_.emplace_back(&store.back());
    return *this;
  }

  // Deques keep their elements in place as they grow.
  std::deque<std::u16string> strings_;
  std::deque<int64_t> longs_;
  std::deque<int32_t> ints_;
  std::deque<int16_t> shorts_;
  std::deque<ArrayOfString> stringArrays_;
  std::deque<ArrayOfLong> longArrays_;
  std::deque<ArrayOfInt> intArrays_;
  std::deque<ArrayOfApiReceive> records_;
  std::vector<ValueRef> refs_;
};

}  // namespace tolumbra::testing
