// The quick check of plain documents against the general parser: whatever
// the check accepts, the parser accepts with the same elements reported, in
// both of the check's ways (whole check first, or reporting as it goes); and
// the tree built from a plain document is the one the parser builds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "platform/xml_plain_scan.h"
#include "platform/xml_stream.h"
#include "support/xml_tree_dump.h"

namespace {

using namespace tolumbra::xml;

// Writes down every report; leaves out the subtrees of a few names, as the
// description model does.
class Recorder final : public StreamHandler {
 public:
  std::string log;
  bool StartElement(const StreamElement& e) override {
    log += '<';
    log += std::to_string(e.Depth());
    log.append(e.Prefix()).append("|").append(e.LocalName()).append("|").append(e.NamespaceUri());
    for (int i = 0; i < e.NamespaceCount(); ++i)
      log.append(" ").append(e.NamespacePrefix(i)).append("=").append(e.NamespaceUriAt(i));
    for (const char* name : {"name", "binding", "location", "namespace", "a"})
      if (auto v = e.Attribute(name)) log.append(" ").append(name).append("=").append(*v);
    log += '>';
    return !(e.NameIs("types") || e.NameIs("skip") || e.LocalName().size() == 1);
  }
  void EndElement(int depth) override { log += "</" + std::to_string(depth) + ">"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Answers: the quick tree is the parser's tree, or its failure.
  if (tolumbra::testing::TreeOutcome(false, std::string(bytes)) !=
      tolumbra::testing::TreeOutcome(true, std::string(bytes)))
    std::abort();

  Recorder whole, eager;
  const bool accepted = ScanPlainDocument(bytes, &whole);
  if (ScanPlainDocumentEagerly(bytes, eager) != accepted) std::abort();
  if (!accepted) {
    if (!whole.log.empty()) std::abort();
    return 0;
  }
  Recorder parser;
  try {
    ParseStream(bytes, parser);
  } catch (const tolumbra::EDOMParseError&) {
    std::abort();  // accepted what the parser refuses
  }
  if (parser.log != whole.log || parser.log != eager.log) std::abort();
  return 0;
}
