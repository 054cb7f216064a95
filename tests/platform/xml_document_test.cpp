/*
 * Parses short XML strings into a Document and walks its Node handles to pin down parse errors,
 * encodings, names, attributes, text and markup. A Node that converts to false marks the end of a
 * walk, the missing parent of the root, or the root of a moved-from Document. Malformed input, any
 * document type declaration and nesting beyond 256 levels end in EDOMParseError, whose message
 * gives reason, line and an excerpt. The fixture tests plant a file and a local server to show
 * that parsing reaches neither, and the closing tests set size against depth.
 */
#include "platform/xml_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/exception.h"
#include "support/fixture_server.h"

namespace tolumbra::xml {
namespace {

// Catches only EDOMParseError, so an exception of an unrelated type escapes and fails the calling
// test. If parsing succeeds, the failure is recorded and an empty string returned, which lets the
// caller's own checks still run.
std::string ParseFailure(std::string_view bytes) {
  try {
    Document::Parse(bytes);
  } catch (const EDOMParseError& e) {
    return e.what();
  }
  ADD_FAILURE() << "parsed: " << bytes;
  return {};
}

TEST(XmlDocumentParse, ErrorMessageHasReasonLineAndFortyCharactersOfThatLine) {
  // The line has 67 characters: 3 for the tag, 60 x and 4 for the mismatched end tag. The excerpt
  // must therefore stop after the start tag and 37 x, and the line number must be 2, where the
  // mismatch is.
  const std::string longLine = "<b>" + std::string(60, 'x') + "</c>";
  const std::string message = ParseFailure("<a>\n" + longLine + "\n</a>");
  const size_t firstBreak = message.find("\r\n");
  ASSERT_NE(firstBreak, std::string::npos);
  EXPECT_GT(firstBreak, 0u) << "the parser's reason comes first";
  EXPECT_EQ(message.substr(firstBreak), "\r\nLine: 2\r\n" + longLine.substr(0, 40));
}

// An undeclared prefix breaks the namespace rules rather than the basic XML grammar, yet it must
// fail with the same message layout as a syntax error.
TEST(XmlDocumentParse, UndeclaredPrefixIsReportedWithItsLine) {
  const std::string message = ParseFailure("<a>\n<p:b/>\n</a>\n");
  EXPECT_NE(message.find("\r\nLine: 2\r\n<p:b/>"), std::string::npos) << message;
}

TEST(XmlDocumentParse, NotWellFormedInputFails) {
  // Covers blank input, unclosed and crossed tags, a second root, bare text, a repeated attribute,
  // undeclared prefixes on an element and on an attribute, a prefix bound to an empty name, and an
  // undefined entity.
  for (std::string_view bytes : {"", "   ", "<a>", "<a></b>", "<a/><b/>", "text", "<a x='1' x='2'/>",
                                 "<p:a/>", "<a p:x='1'/>", "<a xmlns:p=''/>", "<a>&undefined;</a>"}) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(Document::Parse(bytes), EDOMParseError);
  }
}

TEST(XmlDocumentParse, EncodingComesFromByteOrderMarkThenDeclarationThenUtf8) {
  // U+0633 ARABIC LETTER SEEN: D8 B3 in UTF-8, 0xD3 in windows-1256.
  const std::string seen = "\xD8\xB3";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The length is given because the literal contains zero bytes; without it the string would end
  // after three bytes. It is 2 bytes of mark plus 8 characters of 2 bytes, 18 in all, with U+0633
  // stored low byte first as 33 06.
  const std::string utf16le("\xFF\xFE<\0a\0>\0\x33\x06<\0/\0a\0>\0", 18);
  const Case cases[] = {
      {"utf-8 without declaration", "<a>" + seen + "</a>"},
      {"utf-8 byte-order mark", "\xEF\xBB\xBF<a>" + seen + "</a>"},
      {"utf-16le byte-order mark", utf16le},
      {"declared windows-1256", "<?xml version=\"1.0\" encoding=\"windows-1256\"?><a>\xD3</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Document::Parse(c.bytes);
    EXPECT_EQ(doc.Root().StrictText(), seen);
  }
}

// Every child node, elements or not.
size_t ChildNodes(Node parent) {
  size_t count = 0;
  for (Node child = parent.FirstChild(); child; child = child.NextSibling()) ++count;
  return count;
}

TEST(XmlDocumentParse, BlankTextBetweenElementsIsDroppedButNotElementContent) {
  // The line breaks, spaces and tab around b and c vanish, which leaves two children. The single
  // space in b stays because it is that element's whole content.
  Document doc = Document::Parse("<a>\n  <b> </b>\r\n\t<c/>\n</a>");
  Node a = doc.Root();
  EXPECT_EQ(ChildNodes(a), 2u);
  EXPECT_EQ(a.FirstChild().LocalName(), "b");
  EXPECT_EQ(a.FirstChild().NodeText(), " ");
}

TEST(XmlDocumentNode, NamesAndNamespaces) {
  // The unprefixed Body falls under the default namespace urn:d, while its child resolves x
  // through a declaration two levels up.
  Document doc = Document::Parse(
      "<s:Envelope xmlns:s='urn:s' xmlns='urn:d' xmlns:x='urn:x'><Body><x:Item/></Body></s:Envelope>");
  Node envelope = doc.Root();
  EXPECT_EQ(envelope.LocalName(), "Envelope");
  EXPECT_EQ(envelope.Prefix(), "s");
  EXPECT_EQ(envelope.NamespaceUri(), "urn:s");
  Node body = envelope.FirstChildElement();
  EXPECT_EQ(body.Prefix(), "");
  EXPECT_EQ(body.NamespaceUri(), "urn:d");
  EXPECT_EQ(body.Parent(), envelope);
  EXPECT_FALSE(envelope.Parent());
  EXPECT_EQ(body.FirstChildElement().NamespaceUri(), "urn:x");
}

TEST(XmlDocumentNode, NamespaceNamesAreDecodedAndNeedNotBeUris) {
  // References are decoded exactly once: the first five characters of &#38;#38; become an
  // ampersand, and the resulting &#38; must not be decoded again.
  Document doc = Document::Parse(
      "<a xmlns='urn:x?a=1&amp;b=&#38;#38;' xmlns:p='not a uri &lt;&gt;'><p:b/></a>");
  EXPECT_EQ(doc.Root().NamespaceUri(), "urn:x?a=1&b=&#38;");
  EXPECT_EQ(doc.Root().FirstChildElement().NamespaceUri(), "not a uri <>");
}

TEST(XmlDocumentNode, ElementNavigationSkipsOtherNodes) {
  Document doc = Document::Parse("<a>t<!--c--><b/><?pi x?>u<c/></a>");
  Node a = doc.Root();
  // The six nodes are text, comment, b, processing instruction, text and c; only b and c count as
  // elements.
  EXPECT_EQ(ChildNodes(a), 6u);
  EXPECT_EQ(a.ChildElementCount(), 2u);
  Node b = a.FirstChildElement();
  EXPECT_EQ(b.LocalName(), "b");
  EXPECT_EQ(b.NextSiblingElement().LocalName(), "c");
  EXPECT_FALSE(b.NextSiblingElement().NextSiblingElement());
  EXPECT_TRUE(a.FirstChild().IsText());
  EXPECT_FALSE(b.HasChildren());
}

TEST(XmlDocumentNode, AttributeIsFoundByUnprefixedNameOnly) {
  // A prefixed attribute is found neither by its local name nor by its full name, so it cannot
  // pass for an unprefixed one.
  Document doc = Document::Parse(
      "<a xmlns:p='urn:p' p:mustUnderstand='1' href='#x&amp;y' empty=''><b p:id='1'/></a>");
  Node a = doc.Root();
  EXPECT_EQ(a.Attribute("href"), "#x&y");
  EXPECT_EQ(a.Attribute("empty"), "");
  EXPECT_EQ(a.Attribute("mustUnderstand"), std::nullopt);
  EXPECT_EQ(a.Attribute("p:mustUnderstand"), std::nullopt);
  EXPECT_EQ(a.FirstChildElement().Attribute("id"), std::nullopt);
}

TEST(XmlDocumentNode, AttributeReferencesAreDecoded) {
  // The carriage return written as &#13; must survive; a literal one in an attribute value would
  // be normalized to a space.
  Document doc = Document::Parse("<a id='[&#38;&amp;&lt;&#x627;&#13;]' xmlns:p='urn:a&amp;b' p:n='1'/>");
  EXPECT_EQ(doc.Root().Attribute("id"), "[&&<\xD8\xA7\r]");
}

// A SOAP message carries no document type declaration: refused before its
// content is read, with the parse message of a malformed document.
TEST(XmlDocumentParse, DocumentTypeDeclarationIsRefused) {
  // The expected excerpts follow the 40-character rule, so the first and third are cut in the
  // middle of the line, and the second shows that the line counted is the declaration's own.
  struct Case {
    std::string bytes, message;
  };
  const Case cases[] = {
      {"<!DOCTYPE a [<!ENTITY in 'n&#62;x'>]><a id='&in;'/>",
       "Document type declaration not allowed\r\nLine: 1\r\n<!DOCTYPE a [<!ENTITY in 'n&#62;x'>]><a "},
      {"<?xml version='1.0'?>\n<!DOCTYPE a SYSTEM 'a.dtd'>\n<a/>",
       "Document type declaration not allowed\r\nLine: 2\r\n<!DOCTYPE a SYSTEM 'a.dtd'>"},
      {"<!DOCTYPE a [<!ATTLIST a mustUnderstand CDATA '1'>]><a/>",
       "Document type declaration not allowed\r\nLine: 1\r\n<!DOCTYPE a [<!ATTLIST a mustUnderstand "},
      {"<!DOCTYPE a><a/>", "Document type declaration not allowed\r\nLine: 1\r\n<!DOCTYPE a><a/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFailure(c.bytes), c.message) << c.bytes;
}

TEST(XmlDocumentNode, StrictText) {
  struct Case {
    const char* xml;
    const char* text;  // nullptr: fails
  };
  // References inside a text do not split it, and a lone CDATA section counts as the single text.
  // Text followed by CDATA makes two nodes and fails, as does a lone comment. No child at all
  // gives an empty string.
  const Case cases[] = {
      {"<a/>", ""},
      {"<a></a>", ""},
      {"<a>x &amp; &#x633; y</a>", "x & \xD8\xB3 y"},
      {"<a><![CDATA[<b>&amp;]]></a>", "<b>&amp;"},
      {"<a> 42 </a>", " 42 "},
      {"<a><b/></a>", nullptr},
      {"<a>x<b/></a>", nullptr},
      {"<a><!--c--></a>", nullptr},
      {"<a>x<![CDATA[y]]></a>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Document doc = Document::Parse(c.xml);
    if (c.text) {
      EXPECT_EQ(doc.Root().StrictText(), c.text);
    } else {
      try {
        doc.Root().StrictText();
        ADD_FAILURE() << "no error";
      } catch (const EXMLDocError& e) {
        EXPECT_STREQ(e.what(), "Element does not contain a single text node");
      }
    }
  }
}

TEST(XmlDocumentNode, NodeTextIsTheSingleTextOrTheChildrenMarkup) {
  struct Case {
    const char* xml;
    const char* text;
  };
  // Only a lone plain text comes back decoded. A lone CDATA section keeps its delimiters here,
  // unlike in StrictText, and mixed content keeps its references as markup.
  const Case cases[] = {
      {"<a/>", ""},
      {"<a>x &lt; y</a>", "x < y"},
      {"<a><![CDATA[x]]></a>", "<![CDATA[x]]>"},
      {"<a>x<b>&amp;</b></a>", "x<b>&amp;</b>"},
      {"<a><b/><c>\xD8\xB3</c></a>", "<b/><c>\xD8\xB3</c>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Document::Parse(c.xml).Root().NodeText(), c.text);
  }
}

TEST(XmlDocumentNode, MarkupIncludesTheNodesOwnTags) {
  // Serializing turns the single attribute quotes into double ones and leaves Persian letters as
  // UTF-8 bytes rather than character references. The declaration of e stays on f and is not
  // repeated in the fragment.
  Document doc = Document::Parse(
      "<f xmlns:e='urn:e'><detail><e:x a='&quot;1&quot;'>\xD8\xB3 &amp;</e:x><y/></detail></f>");
  Node detail = doc.Root().FirstChildElement();
  EXPECT_EQ(detail.Markup(), "<detail><e:x a=\"&quot;1&quot;\">\xD8\xB3 &amp;</e:x><y/></detail>");
  EXPECT_EQ(detail.ChildrenMarkup(), "<e:x a=\"&quot;1&quot;\">\xD8\xB3 &amp;</e:x><y/>");
}

TEST(XmlDocumentNode, DocumentMovesAndKeepsItsNodes) {
  Document first = Document::Parse("<a>1</a>");
  Document second = std::move(first);
  EXPECT_FALSE(first.Root());
  EXPECT_EQ(second.Root().StrictText(), "1");
  // Assigns to a moved-from Document, then moves over one that still holds a tree; both must
  // accept the new content.
  first = Document::Parse("<b/>");
  second = std::move(first);
  EXPECT_EQ(second.Root().LocalName(), "b");
}

// Hostile input: nothing may be read from a file or fetched from a host.
class XmlDocumentHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the directories of tests running at the same time apart,
    // so one TearDown cannot remove another's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("xml_hostile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    secretFile_ = (dir_ / "secret.txt").string();
    std::ofstream(secretFile_) << kSecret;
    // Declares leak with the secret as its value, so a parser that loaded this DTD would show the
    // secret wherever a document refers to leak.
    std::ofstream((dir_ / "external.dtd").string()) << "<!ENTITY leak '" << kSecret << "'>";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Parses and, when the parser accepts, returns every text the tree exposes.
  static std::string Exposed(const std::string& bytes) {
    // A refusal returns a word that contains neither the secret nor the server's text, so the
    // callers accept either an error or a tree without the planted content.
    try {
      Document doc = Document::Parse(bytes);
      Node root = doc.Root();
      std::string all = root.Markup() + root.NodeText();
      for (Node n = root.FirstChild(); n; n = n.NextSibling()) all += n.Markup() + std::string(n.Content());
      if (auto a = root.Attribute("a")) all += *a;
      return all;
    } catch (const Exception&) {
      return "error";
    }
  }

  static constexpr const char* kSecret = "TOP-SECRET-CONTENT";
  std::filesystem::path dir_;
  std::string secretFile_;
};

TEST_F(XmlDocumentHostile, ExternalEntityNamingALocalFileIsNotRead) {
  const std::string uri = "file://" + secretFile_;
  // Tries a general entity by file URI and by bare path, a parameter entity that pulls in the DTD,
  // and the DTD as external subset.
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM '" + uri + "'>]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM '" + secretFile_ + "'>]><r a='&x;'>&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM 'file://" + (dir_ / "external.dtd").string() +
          "'>%p;]><r>&leak;</r>",
      "<!DOCTYPE r SYSTEM 'file://" + (dir_ / "external.dtd").string() + "'><r>&leak;</r>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Exposed(bytes).find(kSecret), std::string::npos);
  }
}

TEST_F(XmlDocumentHostile, ExternalEntityNamingAUrlIsNotFetched) {
  testing::FixtureServer server;
  // Answers any request with a valid entity declaration, so a fetched reply would be usable. The
  // request count checked at the end also catches a fetch whose result was thrown away.
  server.SetHandler([](const testing::RecordedRequest&) {
    return testing::Answer::Status(200, "OK", "<!ENTITY leak 'FETCHED'>", "text/plain");
  });
  const std::string url = server.Url("/entity");
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM '" + url + "'>]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + url + "'>%p;]><r>&leak;</r>",
      "<!DOCTYPE r SYSTEM '" + url + "'><r>&leak;</r>",
      "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + url + "'/></r>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Exposed(bytes).find("FETCHED"), std::string::npos);
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(XmlDocumentHostile, EntityExpansionBombEndsInErrorOrStaysSmall) {
  std::string bytes = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
  // Each level refers ten times to the one below, so l12 stands for 10^12 copies of a three-byte
  // text. The result must stay under 4 MiB, whether through an error or through unexpanded
  // references.
  for (int i = 1; i <= 12; ++i)
    bytes += "<!ENTITY l" + std::to_string(i) + " '" + [&] {
      std::string refs;
      for (int k = 0; k < 10; ++k) refs += "&l" + std::to_string(i - 1) + ";";
      return refs;
    }() + "'>";
  bytes += "]><r a='&l12;'>&l12;</r>";
  EXPECT_LT(Exposed(bytes).size(), size_t{4} << 20);
}

}  // namespace
}  // namespace tolumbra::xml

namespace tolumbra::xml {
namespace {

// libxml2 refuses one text of more than 10,000,000 bytes unless it is ASCII;
// an answer within the client's own size cap is read whatever its script.
TEST(XmlDocumentParse, TextsLongerThanLibxml2sUsualLimitAreReadWhole) {
  // Above the 10,000,000-byte limit. The Persian letter takes two bytes, so 5,500,000 appends
  // bring that text to exactly this length, the same as the ASCII one.
  constexpr size_t kLength = 11'000'000;
  std::string persian;
  while (persian.size() < kLength) persian += "\xD8\xB3";  // ARABIC LETTER SEEN
  const std::string ascii(kLength, 'x');
  struct Case {
    const char* name;
    const std::string& text;
  };
  for (const Case& c : {Case{"non-ASCII", persian}, Case{"ASCII", ascii}}) {
    SCOPED_TRACE(c.name);
    const Document inText = Document::Parse("<a>" + c.text + "</a>");
    EXPECT_EQ(inText.Root().StrictText().size(), c.text.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of 11 million bytes
    // each.
    EXPECT_TRUE(inText.Root().StrictText() == c.text);
    const Document inAttribute = Document::Parse("<a v=\"" + c.text + "\"/>");
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(inAttribute.Root().Attribute("v"));
    EXPECT_TRUE(*inAttribute.Root().Attribute("v") == c.text);
  }
}

// Reading long texts must not lift the limit on nesting, which is not bounded
// by the document's size: each level costs the parser memory of its own.
TEST(XmlDocumentParse, NestingDeeperThan256LevelsFails) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return open + close;
  };
  // The limit is inclusive: 256 nested elements parse and 257 fail. The last depth, 200,000, must
  // end in the same exception type and not exhaust the stack.
  EXPECT_NO_THROW(Document::Parse(nested(256)));
  const std::string message = ParseFailure(nested(257));
  EXPECT_EQ(message.substr(0, message.find("\r\n")), "Excessive depth in document: 256");
  EXPECT_THROW(Document::Parse(nested(200'000)), EDOMParseError);
}

}  // namespace
}  // namespace tolumbra::xml
