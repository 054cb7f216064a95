#pragma once

// The whole tree a document parses into, as text, or the failure's kind and
// message: for holding the quick tree of plain documents against the parser's.

#include <string>

#include "platform/exception.h"
#include "platform/xml_document.h"

namespace tolumbra::testing {

inline void DumpNodes(xml::Node node, std::string& out, int depth) {
  for (; node; node = node.NextSibling()) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    if (node.IsElement()) {
      out += "E " + node.QualifiedName() + " {" + std::string(node.NamespaceUri()) + "}";
      for (const char* name : {"href", "id", "mustUnderstand", "type", "nil", "a", "b"})
        if (auto v = node.Attribute(name)) out += std::string(" ") + name + "=[" + std::string(*v) + "]";
      out += " text=[" + node.NodeText() + "]\n";
      DumpNodes(node.FirstChild(), out, depth + 1);
    } else if (node.IsText() || node.IsCData()) {
      out += std::string(node.IsText() ? "T[" : "C[") + std::string(node.Content()) + "]\n";
    } else {
      out += "O " + node.Markup() + "\n";
    }
  }
}

// `withParser`: the parser alone; otherwise as answers are read.
inline std::string TreeOutcome(bool withParser, const std::string& bytes) {
  try {
    const xml::Document doc = withParser ? xml::Document::ParseWithParser(bytes) : xml::Document::Parse(bytes);
    std::string out = "root " + doc.Root().Markup() + "\nnamespaces";
    for (const auto& [prefix, uri] : doc.RootNamespaces()) out += " " + std::string(prefix) + "=" + std::string(uri);
    out += "\n";
    DumpNodes(doc.FirstChild(), out, 0);
    return out;
  } catch (const EDOMParseError& e) {
    return std::string("EDOMParseError ") + e.what();
  }
}

}  // namespace tolumbra::testing
