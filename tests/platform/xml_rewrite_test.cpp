/*
 * Shows each text of a document to a callback and checks both what the callback sees and what is
 * written back. A returned string replaces the run, while nullopt leaves it as it was. One helper
 * only collects runs, the replacement test puts brackets around each of them, and the last test
 * expects malformed input to throw.
 */
#include "platform/xml_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"

namespace tolumbra::xml {
namespace {

// Every run the rewriter is shown, as "path|attribute|text".
std::vector<std::string> RunsOf(std::string_view bytes) {
  std::vector<std::string> runs;
  // Returning nullopt changes nothing, so the rewritten document can be ignored and only the
  // collected runs matter. The attribute part is empty for text and for comments alike.
  RewriteTexts(bytes, [&](const TextRun& run) -> std::optional<std::string> {
    std::string path;
    for (std::string_view element : run.elements) path += "/" + std::string(element);
    runs.push_back(path + "|" + std::string(run.attribute) + "|" + std::string(run.text));
    return std::nullopt;
  });
  return runs;
}

TEST(XmlRewrite, ShowsEachRunDecodedWithItsElementsAndAttribute) {
  // Runs come in document order, an element's attributes before its content. Text, CDATA and
  // references with no element between them form one run: t, <u>, & and v become t<u>&v.
  const std::vector<std::string> expected = {
      "/a/b|x|1 & 2",             // attribute value, references decoded
      "/a/b||t<u>&v",             // text, entity, CDATA and references joined
      "/a||between",              // the parent's own text after the child
      "/a|| note ",               // a comment
      "/a/c|q|\xD8\xB3",          // local names; a non-ASCII reference decoded
  };
  EXPECT_EQ(RunsOf("<a><b x=\"1 &amp; 2\">t<![CDATA[<u>]]>&amp;&#x76;</b>between<!-- note -->"
                   "<p:c xmlns:p=\"urn:p\" q=\"&#1587;\"/></a>"),
            expected);
}

TEST(XmlRewrite, WritesReplacementsAsPlainTextAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string written;
  };
  // The replacement is given as plain text and escaped on writing, so the decoded < goes back as
  // &lt;. Blank text between elements is a run too, which is why the line breaks in the last case
  // gain brackets.
  const Case cases[] = {
      {"text and CDATA replaced as one text", "<a>x<![CDATA[y]]>z<b/>keep</a>", "<a>[xyz]<b/>[keep]</a>\n"},
      {"markup characters escaped", "<a v=\"q\">&lt;</a>", "<a v=\"[q]\">[&lt;]</a>\n"},
      {"declaration kept, in UTF-8", "<?xml version=\"1.0\" encoding=\"windows-1256\"?><a>\xD3</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>[\xD8\xB3]</a>\n"},
      {"no declaration added", "<a>\n  <b>t</b>\n</a>", "<a>[\n  ]<b>[t]</b>[\n]</a>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = RewriteTexts(c.bytes, [](const TextRun& run) -> std::optional<std::string> {
      return "[" + std::string(run.text) + "]";
    });
    EXPECT_EQ(written, c.written);
  }
}

TEST(XmlRewrite, RefusesWhatTheParserRefuses) {
  // This callback replaces nothing, so the exception can only come from reading the document. The
  // last input is refused for its undeclared prefix.
  const auto keep = [](const TextRun&) -> std::optional<std::string> { return std::nullopt; };
  for (std::string_view bytes : {"<a>", "<a></b>", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "<p:a/>"}) {
    SCOPED_TRACE(std::string(bytes));
    EXPECT_THROW(RewriteTexts(bytes, keep), EDOMParseError);
  }
}

}  // namespace
}  // namespace tolumbra::xml
