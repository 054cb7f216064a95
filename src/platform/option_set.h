#pragma once

// A set of the members of an option enumeration whose values are single bits.

#include <initializer_list>
#include <type_traits>

namespace tolumbra {

template <typename Option>
class OptionSet final {
  using Bits = std::underlying_type_t<Option>;

 public:
  constexpr OptionSet() = default;
  constexpr OptionSet(std::initializer_list<Option> options) {
    for (Option o : options) *this += o;
  }
  constexpr bool Has(Option o) const { return (bits_ & static_cast<Bits>(o)) != 0; }
  constexpr OptionSet& operator+=(Option o) { bits_ |= static_cast<Bits>(o); return *this; }
  constexpr OptionSet& operator-=(Option o) { bits_ &= ~static_cast<Bits>(o); return *this; }
  friend constexpr bool operator==(OptionSet, OptionSet) = default;

 private:
  Bits bits_ = 0;
};

}  // namespace tolumbra
