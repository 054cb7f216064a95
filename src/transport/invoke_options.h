#pragma once

// The transport's InvokeOptions: a set of the four options that change what
// a POST sends or accepts.

namespace tolumbra {

enum class InvokeOption : unsigned {
  soNoValueForEmptySOAPAction = 1u << 0,
  soIgnoreInvalidCerts = 1u << 1,
  soNoSOAPActionHeader = 1u << 2,
  soAutoCheckAccessPointViaUDDI = 1u << 3,  // allows a UDDI lookup; none is ever registered
};

class InvokeOptions final {
 public:
  constexpr InvokeOptions() = default;
  constexpr InvokeOptions(InvokeOption o) : bits_(static_cast<unsigned>(o)) {}
  constexpr bool Has(InvokeOption o) const { return (bits_ & static_cast<unsigned>(o)) != 0; }
  constexpr InvokeOptions& operator+=(InvokeOption o) { bits_ |= static_cast<unsigned>(o); return *this; }
  constexpr InvokeOptions& operator-=(InvokeOption o) { bits_ &= ~static_cast<unsigned>(o); return *this; }
  friend constexpr bool operator==(InvokeOptions, InvokeOptions) = default;

 private:
  unsigned bits_ = 0;
};

}  // namespace tolumbra
