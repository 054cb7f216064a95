/*
 * Tests the streaming parser, which reports elements to a handler as it reads, mostly by recording
 * those reports as lines of text. Several tests run the same bytes through the tree parser and
 * require the same verdict, down to the error message. The others cover namespaces, attribute
 * decoding, skipped subtrees, document types, exceptions thrown by a handler, and the deadline.
 * Parses on one thread follow or nest within each other, so one test checks that nothing carries
 * over.
 */
#include "platform/xml_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/xml_document.h"
#include "support/temp_dir.h"

namespace tolumbra::xml {
namespace {

// Writes down every reported element as "depth:{uri}qname" (plus chosen attributes).
class Recorder final : public StreamHandler {
 public:
  // Both arguments are optional. An empty skipName matches no element, since a local name is never
  // empty, and an empty attribute leaves values out of the lines.
  explicit Recorder(std::string skipName = {}, std::string attribute = {})
      : skipName_(std::move(skipName)), attribute_(std::move(attribute)) {}

  bool StartElement(const StreamElement& e) override {
    std::string line = std::to_string(e.Depth()) + ":{" + std::string(e.NamespaceUri()) + "}";
    if (!e.Prefix().empty()) line += std::string(e.Prefix()) + ":";
    line += e.LocalName();
    if (!attribute_.empty()) {
      const auto value = e.Attribute(attribute_);
      // An attribute that is present but empty gives "=", a missing one "=<absent>", so the two
      // stay distinct.
      line += value ? "=" + *value : "=<absent>";
    }
    lines.push_back(line);
    // Returning false skips what is inside the element. Its own line has already been added by
    // then.
    return e.LocalName() != skipName_;
  }
  void EndElement(int depth) override { ends.push_back(depth); }

  std::vector<std::string> lines;
  std::vector<int> ends;

 private:
  std::string skipName_;
  std::string attribute_;
};

// Turns the outcome into a string so that two parsers can be compared. Only parse errors are
// caught; an exception of another type escapes and fails the test.
std::string StreamMessage(std::string_view bytes) {
  Recorder recorder;
  try {
    ParseStream(bytes, recorder);
  } catch (const EDOMParseError& e) {
    return e.Message();
  }
  return "<accepted>";
}

std::string TreeMessage(std::string_view bytes) {
  try {
    Document::Parse(bytes);
  } catch (const EDOMParseError& e) {
    return e.Message();
  }
  return "<accepted>";
}

// The streaming pass stands in for the tree parse of a description, so it
// must reject exactly the same bytes with exactly the same message.
TEST(XmlStreamTest, RejectsWhatTheTreeRejectsWithTheSameMessage) {
  // 300 start tags with no end tag, refused whether the nesting depth or the missing end is
  // noticed first. The string must outlive the array below, which holds only a view of it.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  const std::string_view cases[] = {
      "<a><b></a>",
      "<a>",
      "<a></a><b/>",
      "just text",
      "<html><body>Server error<br></body></html>",
      "<a x='1' x='2'/>",
      "<a x=1/>",
      "<p:a/>",
      "<a><p:b xmlns:q='urn:q'/></a>",
      "<a>&#0;</a>",
      "<a>&undeclared;</a>",
      "<a>\xC3\x28</a>",
      "<?xml version=\"1.0\"?>\n<a>\n  <b>\n</a>",
      "<a><![CDATA[open</a>",
      "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e \"value\">]><a x='&e;'>&e;</a>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"a.dtd\">\n<a/>",
      "\xEF\xBB\xBF<a></b>",
      deep,
  };
  for (std::string_view bytes : cases) {
    SCOPED_TRACE(std::string(bytes));
    const std::string stream = StreamMessage(bytes);
    // Checked separately because two parsers that both accepted the bytes would also compare
    // equal.
    EXPECT_NE(stream, "<accepted>");
    EXPECT_EQ(stream, TreeMessage(bytes));
  }
}

TEST(XmlStreamTest, ParseMessageNamesReasonLineAndSourceText) {
  EXPECT_EQ(StreamMessage("<?xml version=\"1.0\"?>\n<definitions>\n  <service>\n</definitions>"),
            "Premature end of data in tag definitions line 2\r\nLine: 4\r\n</definitions>");
}

TEST(XmlStreamTest, AcceptsWhatTheTreeAccepts) {
  const std::string_view cases[] = {
      "<a/>",
      "\xEF\xBB\xBF<a/>",
      "<?xml version=\"1.0\" encoding=\"windows-1256\"?><a x='\xE3'/>",
      "<!-- c --><?pi x?><a><![CDATA[<not markup>]]>text</a>",
      "<a xmlns='urn:a' xmlns:p='urn:p'><p:b p:x='1'/></a>",
  };
  for (std::string_view bytes : cases) {
    SCOPED_TRACE(std::string(bytes));
    EXPECT_EQ(StreamMessage(bytes), "<accepted>");
    EXPECT_EQ(TreeMessage(bytes), "<accepted>");
  }
}

TEST(XmlStreamTest, UnicodeDescriptionsAreReadThroughTheirByteOrderMark) {
  const std::u16string text = u"\uFEFF<a xmlns='urn:x'><b/></a>";
  std::string bytes;
  // Writes each code unit low byte first, so the mark U+FEFF becomes FF FE and '<' becomes 3C 00.
  // The bytes contain zeros, so they must travel with their length and not as a C string.
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Recorder recorder;
  ParseStream(bytes, recorder);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"0:{urn:x}a", "1:{urn:x}b"}));
}

TEST(XmlStreamTest, ReportsElementsInDocumentOrderWithNamespacesAndDepth) {
  Recorder recorder;
  ParseStream(
      "<w:root xmlns:w='urn:w' xmlns='urn:default'><child><w:grand/></child>"
      "<other xmlns=''/></w:root>",
      recorder);
  // The unprefixed child takes the default namespace from the root, and xmlns='' on other cancels
  // it, leaving an empty URI.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"0:{urn:w}w:root", "1:{urn:default}child",
                                                      "2:{urn:w}w:grand", "1:{}other"}));
  // Ends arrive innermost first: grand, child, other, root. A self-closing element gets one as
  // well.
  EXPECT_EQ(recorder.ends, (std::vector<int>{2, 1, 1, 0}));
}

// A namespace name is its decoded text, as the tree holds it.
TEST(XmlStreamTest, NamespaceNamesHaveTheirReferencesDecoded) {
  struct Declarations final : StreamHandler {
    bool StartElement(const StreamElement& e) override {
      // Counts only what the element itself declares: p:b uses a prefix but declares nothing, so
      // it adds no entry to the expected list.
      for (int i = 0; i < e.NamespaceCount(); ++i)
        seen.push_back(std::string(e.NamespacePrefix(i)) + "=" + std::string(e.NamespaceUriAt(i)));
      return true;
    }
    std::vector<std::string> seen;
  } declarations;
  const std::string_view xml = "<a xmlns='urn:a&amp;b' xmlns:p='urn:&#x70;&#38;q'><p:b/></a>";
  ParseStream(xml, declarations);
  EXPECT_EQ(declarations.seen, (std::vector<std::string>{"=urn:a&b", "p=urn:p&q"}));
}

TEST(XmlStreamTest, SkippedSubtreesAreNotReportedButStillChecked) {
  Recorder recorder("types");
  ParseStream("<d><types><schema><element/></schema></types><service/></d>", recorder);
  // The skipped element is still reported, and so is its end, which is the first 1 in the ends
  // below. The schema and element inside it leave no trace in either list.
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"0:{}d", "1:{}types", "1:{}service"}));
  EXPECT_EQ(recorder.ends, (std::vector<int>{1, 1, 0}));

  // The unclosed schema lies inside the skipped part, so this throws only if that part is still
  // parsed in full.
  Recorder skipping("types");
  EXPECT_THROW(ParseStream("<d><types><schema></types></d>", skipping), EDOMParseError);
}

TEST(XmlStreamTest, NameMatchesQualifiedOrLocalName) {
  struct Case {
    std::string_view xml;
    std::string_view name;
    bool matches;
  };
  // A name without a prefix matches the local name whatever the prefix; one with a prefix must
  // match it as written in the document. Case counts, and a longer name such as services does not
  // match.
  const Case cases[] = {
      {"<w:service xmlns:w='urn:w'/>", "service", true},
      {"<w:service xmlns:w='urn:w'/>", "w:service", true},
      {"<w:service xmlns:w='urn:w'/>", "x:service", false},
      {"<service/>", "service", true},
      {"<service/>", "Service", false},
      {"<services/>", "service", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xml) + " / " + std::string(c.name));
    struct Probe final : StreamHandler {
      std::string_view name;
      bool matched = false;
      bool StartElement(const StreamElement& e) override {
        matched = e.NameIs(name);
        return false;
      }
    } probe;
    probe.name = c.name;
    ParseStream(c.xml, probe);
    EXPECT_EQ(probe.matched, c.matches);
  }
}

TEST(XmlStreamTest, AttributesReadAsTheTreeHoldsThem) {
  struct Case {
    std::string_view xml;
    std::string_view expected;
  };
  // Character references are decoded to the characters themselves, so &#13;&#10;&#9; keeps CR, LF
  // and tab instead of turning them into blanks. A prefixed p:v is not found under the plain name
  // v.
  const Case cases[] = {
      {"<a v='plain'/>", "=plain"},
      {"<a v='a&amp;b&lt;c&quot;'/>", "=a&b<c\""},
      {"<a v='&#65;&#x42;&#x627;'/>", "=AB\xD8\xA7"},
      {"<a v='&#38;&#x26;&amp;&#13;&#10;&#9;x'/>", "=&&&\r\n\tx"},
      {"<a v=''/>", "="},
      {"<a p:v='prefixed' xmlns:p='urn:p'/>", "=<absent>"},
      {"<a w='other'/>", "=<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xml));
    Recorder recorder({}, "v");
    ParseStream(c.xml, recorder);
    // Stops here when nothing was reported, because front() on an empty vector is undefined.
    ASSERT_FALSE(recorder.lines.empty());
    const std::string& line = recorder.lines.front();
    // The elements have no namespace, so the first '=' in a line such as 0:{}a=plain is the one
    // the recorder put before the value.
    EXPECT_EQ(line.substr(line.find('=')), c.expected);
  }
}

TEST(XmlStreamTest, DocumentTypeIsRefusedBeforeAnyElement) {
  Recorder recorder;
  EXPECT_EQ(StreamMessage("<!DOCTYPE d [<!ENTITY svc \"<service name='hidden'/>\">]><d>&svc;<port/></d>"),
            "Document type declaration not allowed\r\nLine: 1\r\n<!DOCTYPE d [<!ENTITY svc \"<service name");
  // A document type that defines no entities is refused as well, and before d is reported, so the
  // recorder stays empty.
  EXPECT_THROW(ParseStream("<!DOCTYPE d><d><port/></d>", recorder), EDOMParseError);
  EXPECT_TRUE(recorder.lines.empty());
}

TEST(XmlStreamTest, NeverLoadsAnExternalDefinition) {
  testing::TempDir dir;
  // The files really exist, so a parser that followed the reference would find the text to put
  // into the attribute. Whether the parse throws or finishes, the recorded lines decide.
  const std::string dtd = dir.Write("outside.dtd", "<!ENTITY leak \"leaked\">");
  const std::string secret = dir.Write("secret.txt", "leaked");
  const std::string xml = "<!DOCTYPE a SYSTEM \"file://" + dtd + "\" [<!ENTITY file SYSTEM \"file://" +
                          secret + "\">]><a v='&leak;'>&file;</a>";
  Recorder recorder({}, "v");
  try {
    ParseStream(xml, recorder);
  } catch (const EDOMParseError&) {
    // Refusing the reference is as good as leaving it empty.
  }
  for (const std::string& line : recorder.lines) EXPECT_EQ(line.find("leaked"), std::string::npos);
}

TEST(XmlStreamTest, HandlerErrorsPassThroughUnchanged) {
  struct Throwing final : StreamHandler {
    bool StartElement(const StreamElement& e) override {
      // Thrown at depth 1, while a is still open and c is yet to come, so the error has to leave a
      // parse that is under way.
      if (e.Depth() == 1) throw EConvertError("from the handler");
      return true;
    }
  } throwing;
  try {
    ParseStream("<a><b/><c/></a>", throwing);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "from the handler");
  }
}

// Parsers are reused within a thread: no state of a failed or nested parse
// may leak into the next one.
TEST(XmlStreamTest, EachParseStartsAfresh) {
  struct Throwing final : StreamHandler {
    bool StartElement(const StreamElement&) override { throw EConvertError("stop"); }
  } throwing;
  // The order matters: a parse ended by its handler, then one ended by malformed input, then a
  // nested one, each leaving a different state behind before the plain documents at the end.
  EXPECT_THROW(ParseStream("<a/>", throwing), EConvertError);
  Recorder malformed;
  EXPECT_THROW(ParseStream("<a><b></a>", malformed), EDOMParseError);

  struct Nesting final : StreamHandler {
    Recorder inner;
    bool StartElement(const StreamElement& e) override {
      // Starts a second parse while the outer one is waiting in its handler. The inner depths
      // begin again at 0, as the recorded lines show.
      if (e.Depth() == 1) ParseStream("<nested><x/></nested>", inner);
      return true;
    }
  } nesting;
  Recorder outer;
  ParseStream("<a xmlns:p='urn:p'><p:b/></a>", nesting);
  EXPECT_EQ(nesting.inner.lines, (std::vector<std::string>{"0:{}nested", "1:{}x"}));
  // The prefix belonged to the earlier document only.
  Recorder stray;
  EXPECT_THROW(ParseStream("<p:a/>", stray), EDOMParseError);
  ParseStream("<a><b/></a>", outer);
  EXPECT_EQ(outer.lines, (std::vector<std::string>{"0:{}a", "1:{}b"}));
}

}  // namespace
}  // namespace tolumbra::xml

namespace tolumbra::xml {
namespace {

TEST(XmlStreamTest, StopsWithTheCallersErrorOnceTheDeadlineHasPassed) {
  class Count final : public StreamHandler {
   public:
    // Counts the element and returns true, so the parser goes on into its children.
    bool StartElement(const StreamElement&) override { return ++elements > 0; }
    int elements = 0;
  } count;
  std::string bytes = "<a>";
  for (int i = 0; i < 1000; ++i) bytes += "<b/>";
  bytes += "</a>";
  PushOptions options;
  options.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  options.onDeadline = [] { throw EAbort(); };
  EXPECT_THROW(ParseStream(bytes, count, &options), EAbort);
  // The bound is not zero because the clock need not be read at every element; the parse only has
  // to stop well before the 1001 elements are through.
  EXPECT_LT(count.elements, 64);

  options.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // Elements reported before the abort were counted too, so the count is reset. The full run then
  // gives the root plus its 1000 children.
  count.elements = 0;
  ParseStream(bytes, count, &options);
  EXPECT_EQ(count.elements, 1001);
}

}  // namespace
}  // namespace tolumbra::xml
