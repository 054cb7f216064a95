// The streaming answer reader against the tree reader on the same body: the
// same values stored, or the same error. The first byte picks one of the
// twelve operations, the second how the body is cut into pieces; the rest is
// the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

#include "contract/contract.h"
#include "platform/exception.h"
#include "soap/call_values.h"
#include "soap/response_reader.h"
#include "tree_response_reader.h"

namespace {

using namespace tolumbra;

void AddValue(testing::CallValues& values, XsType type) {
  switch (type) {
    case XsType::String: values.S(u"sent"); return;
    case XsType::Long: values.L(7); return;
    case XsType::Int: values.I(-3); return;
    case XsType::Short: values.H(1); return;
    case XsType::ArrayOfString: values.Strings({u"x"}); return;
    case XsType::ArrayOfLong: values.Longs({5}); return;
    case XsType::ArrayOfInt: values.Ints({6}); return;
    case XsType::ArrayOfApiReceive: values.Records({ApiReceive{}}); return;
  }
  std::abort();
}

struct Outcome {
  std::string kind, message;
  std::u16string code, actor, detail;
};

template <typename F>
std::optional<Outcome> Run(F&& read) {
  try {
    read();
    return std::nullopt;
  } catch (const ERemotableException& e) {
    return Outcome{typeid(e).name(), e.what(), e.FaultCode(), e.FaultActor(), e.FaultDetail()};
  } catch (const Exception& e) {
    return Outcome{typeid(e).name(), e.what(), {}, {}, {}};
  }
}

bool Same(const ValueRef& a, const ValueRef& b) {
  if (const auto* x = a.Read<std::u16string>()) return *x == *b.Read<std::u16string>();
  if (const auto* x = a.Read<int64_t>()) return *x == *b.Read<int64_t>();
  if (const auto* x = a.Read<int32_t>()) return *x == *b.Read<int32_t>();
  if (const auto* x = a.Read<int16_t>()) return *x == *b.Read<int16_t>();
  if (const auto* x = a.Read<ArrayOfString>()) return *x == *b.Read<ArrayOfString>();
  if (const auto* x = a.Read<ArrayOfLong>()) return *x == *b.Read<ArrayOfLong>();
  if (const auto* x = a.Read<ArrayOfInt>()) return *x == *b.Read<ArrayOfInt>();
  if (const auto* x = a.Read<ArrayOfApiReceive>()) return *x == *b.Read<ArrayOfApiReceive>();
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const auto operations = contract::Operations();
  const OperationInfo& op = operations[data[0] % operations.size()];
  const size_t piece = 1 + data[1] * 7u;
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

  testing::CallValues tree, stream;
  for (testing::CallValues* values : {&tree, &stream}) {
    AddValue(*values, op.resultType);
    for (const ParamInfo& p : op.params) AddValue(*values, p.type);
  }
  const auto treeOutcome = Run([&] {
    tree_reader::ReadResponse(body, op, tree.Refs()[0], std::span(tree.Refs()).subspan(1));
  });
  const auto streamOutcome = Run([&] {
    ResponseReading reading(op, stream.Refs()[0], std::span(stream.Refs()).subspan(1));
    for (size_t at = 0; at < body.size(); at += piece) reading.Feed(body.substr(at, piece));
    reading.Finish();
  });

  // libxml2 pulling its input takes a NUL byte after the document element
  // for the end of the input; pushed, it sees what follows and refuses it.
  const bool streamRefusesNul = body.find('\0') != std::string_view::npos && streamOutcome &&
                                streamOutcome->kind == typeid(EDOMParseError).name() &&
                                (!treeOutcome || treeOutcome->kind != typeid(EDOMParseError).name());
  if (streamRefusesNul) return 0;
  if (treeOutcome.has_value() != streamOutcome.has_value()) {
    std::fprintf(stderr, "tree %s, stream %s\n", treeOutcome ? treeOutcome->message.c_str() : "reads",
                 streamOutcome ? streamOutcome->message.c_str() : "reads");
    std::abort();
  }
  if (treeOutcome) {
    const Outcome& a = *treeOutcome;
    const Outcome& b = *streamOutcome;
    // libxml2 words some verdicts on malformed bytes differently when it is
    // pushed the bytes than when it pulls them, and converts pushed bytes
    // from their declared encoding at once, so a bad byte can be found
    // before a refused declaration: only refusals of our own, met by both,
    // must read the same.
    auto ours = [](const std::string& m) {
      for (const char* reason : {"Document type declaration not allowed", "Excessive depth", "Element ",
                                 "The document has more than"})
        if (m.rfind(reason, 0) == 0) return true;
      return false;
    };
    const bool parserWords = b.kind == typeid(EDOMParseError).name() && !(ours(a.message) && ours(b.message));
    if (a.kind != b.kind || (a.message != b.message && !parserWords) || a.code != b.code || a.actor != b.actor ||
        a.detail != b.detail) {
      std::fprintf(stderr, "tree %s: %s\nstream %s: %s\n", a.kind.c_str(), a.message.c_str(), b.kind.c_str(),
                   b.message.c_str());
      std::abort();
    }
  }
  for (size_t i = 0; i < tree.Refs().size(); ++i) {
    if (!Same(tree.Refs()[i], stream.Refs()[i])) {
      std::fprintf(stderr, "slot %zu differs\n", i);
      std::abort();
    }
  }
  return 0;
}
