// The response reader and the fault reader over any answer body. The first
// byte picks one of the twelve operations; the rest is the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/exception.h"
#include "service/contract.h"
#include "soap/response_reader.h"

namespace {

using namespace tolumbra;

// Slots for one call's values, kept in place while the reader writes them.
class Slots final {
 public:
  ValueRef Make(XsType type) {
    switch (type) {
      case XsType::String: return &strings_.emplace_back(u"sent");
      case XsType::Long: return &longs_.emplace_back(7);
      case XsType::Int: return &ints_.emplace_back(-3);
      case XsType::Short: return &shorts_.emplace_back(1);
      case XsType::ArrayOfString: return &stringArrays_.emplace_back();
      case XsType::ArrayOfLong: return &longArrays_.emplace_back();
      case XsType::ArrayOfInt: return &intArrays_.emplace_back();
      case XsType::ArrayOfApiReceive: return &records_.emplace_back();
    }
    std::abort();
  }

 private:
  std::deque<std::u16string> strings_;
  std::deque<int64_t> longs_;
  std::deque<int32_t> ints_;
  std::deque<int16_t> shorts_;
  std::deque<ArrayOfString> stringArrays_;
  std::deque<ArrayOfLong> longArrays_;
  std::deque<ArrayOfInt> intArrays_;
  std::deque<ArrayOfApiReceive> records_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const auto operations = contract::Operations();
  const OperationInfo& op = operations[data[0] % operations.size()];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  Slots slots;
  const ValueRef result = slots.Make(op.resultType);
  std::vector<ValueRef> params;
  for (const ParamInfo& p : op.params) params.push_back(slots.Make(p.type));

  try {
    ReadResponse(body, op, result, params);
  } catch (const Exception&) {
    // Every way an answer can be wrong is one of the system's errors; any
    // other exception escapes and is reported as a crash.
  }
  // In parameters are never written back.
  for (size_t i = 0; i < op.params.size(); ++i) {
    if (op.params[i].direction != Direction::In) continue;
    const bool unchanged = std::visit(
        [](auto* value) {
          using T = std::remove_pointer_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::u16string>) return *value == u"sent";
          else if constexpr (std::is_same_v<T, int64_t>) return *value == 7;
          else if constexpr (std::is_same_v<T, int32_t>) return *value == -3;
          else if constexpr (std::is_same_v<T, int16_t>) return *value == 1;
          else return value->empty();
        },
        params[i]);
    if (!unchanged) std::abort();
  }
  return 0;
}
