/*
 * Runs the indenter over a table of documents and compares the complete result, byte for byte. A
 * well-formed document comes back with two spaces per level, a newline at the end and its bytes in
 * UTF-8. Input it refuses gives an empty optional and not an exception.
 */
#include "platform/xml_indent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolumbra::xml {
namespace {

TEST(XmlIndent, LaysOutWellFormedDocumentsAndLeavesOthersAlone) {
  struct Case {
    std::string name;
    std::string bytes;
    // Either the whole expected output, final newline included, or nullopt for input that must be
    // refused.
    std::optional<std::string> indented;
  };
  const Case cases[] = {
      {"nested elements, declaration kept, saying UTF-8", "<?xml version=\"1.0\"?><a><b x=\"1\">t</b><c/></a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b x=\"1\">t</b>\n  <c/>\n</a>\n"},
      {"no declaration, none added", "<a><b/></a>", "<a>\n  <b/>\n</a>\n"},
      {"blank text between elements replaced by the layout", "<a>\n\n   <b/>  </a>",
       "<a>\n  <b/>\n</a>\n"},
      {"an encoding named is written as UTF-8",
       "<?xml version=\"1.0\" encoding=\"windows-1256\"?><a>\xC7</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xD8\xA7</a>\n"},
      {"references kept as text", "<a>&lt;&amp;&#65;</a>", "<a>&lt;&amp;A</a>\n"},
      {"not well formed", "<a><b></a>", std::nullopt},
      {"a document type declaration is refused", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
       std::nullopt},
      {"not XML", "Internal Server Error", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Indented(c.bytes), c.indented);
  }
}

}  // namespace
}  // namespace tolumbra::xml
