#pragma once

#include <libxml/xmlerror.h>

#include <string>

namespace tolumbra::xml {

// The first misuse of namespace prefixes (an undeclared prefix, a malformed
// qualified name): well formed to libxml2, unusable to a namespace-aware
// reader. A namespace name that is not a valid URI is only a warning.
struct NamespaceProblem {
  bool found = false;
  std::string reason;
  int line = 0;

  // Keeps the first namespace error among the messages libxml2 gives.
  void Record(const xmlError* error) noexcept {
    if (!error || found) return;
    if (error->domain != XML_FROM_NAMESPACE || error->code < XML_NS_ERR_XML_NAMESPACE) return;
    try {
      reason = error->message ? error->message : "Namespace error";
    } catch (...) {
      reason.clear();
    }
    line = error->line;
    found = true;
  }
};

}  // namespace tolumbra::xml
