// The response reader and the fault reader over any answer body, fed in
// pieces as the transport would. The first byte picks one of the twelve
// operations and, above that, the size of the pieces; the rest is the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "contract/contract.h"
#include "platform/exception.h"
#include "soap/call_values.h"
#include "soap/response_reader.h"

namespace {

using namespace tolumbra;

// A value of `type` for a slot of the call; those of In parameters are
// checked afterwards, as the reader must leave them alone.
void AddValue(testing::CallValues& values, XsType type) {
  switch (type) {
    case XsType::String: values.S(u"sent"); return;
    case XsType::Long: values.L(7); return;
    case XsType::Int: values.I(-3); return;
    case XsType::Short: values.H(1); return;
    case XsType::ArrayOfString: values.Strings({}); return;
    case XsType::ArrayOfLong: values.Longs({}); return;
    case XsType::ArrayOfInt: values.Ints({}); return;
    case XsType::ArrayOfApiReceive: values.Records({}); return;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const auto operations = contract::Operations();
  const OperationInfo& op = operations[data[0] % operations.size()];
  const size_t piece = 1 + data[0] / operations.size() * 7;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  testing::CallValues values;
  AddValue(values, op.resultType);
  for (const ParamInfo& p : op.params) AddValue(values, p.type);
  const std::span<const ValueRef> params = std::span(values.Refs()).subspan(1);

  try {
    ResponseReading reading(op, values.Refs()[0], params);
    for (size_t at = 0; at < body.size(); at += piece) reading.Feed(body.substr(at, piece));
    reading.Finish();
  } catch (const Exception&) {
    // Every way an answer can be wrong is one of the system's errors; any
    // other exception escapes and is reported as a crash.
  }
  // In parameters are never written back.
  for (size_t i = 0; i < op.params.size(); ++i) {
    if (op.params[i].direction != Direction::In) continue;
    const ValueRef& value = params[i];
    bool unchanged = false;
    if (const auto* text = value.Read<std::u16string>()) unchanged = *text == u"sent";
    else if (const auto* l = value.Read<int64_t>()) unchanged = *l == 7;
    else if (const auto* n = value.Read<int32_t>()) unchanged = *n == -3;
    else if (const auto* h = value.Read<int16_t>()) unchanged = *h == 1;
    else if (const auto* strings = value.Read<ArrayOfString>()) unchanged = strings->empty();
    else if (const auto* longs = value.Read<ArrayOfLong>()) unchanged = longs->empty();
    else if (const auto* ints = value.Read<ArrayOfInt>()) unchanged = ints->empty();
    else if (const auto* records = value.Read<ArrayOfApiReceive>()) unchanged = records->empty();
    if (!unchanged) std::abort();
  }
  return 0;
}
