// Plain documents are built into a tree without the parser. Whatever the
// document, the tree (or the failure) must be the parser's own: every node,
// name, namespace, text and the markup dumped from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mutations.h"
#include "support/xml_tree_dump.h"

namespace tolumbra::xml {
namespace {

bool ExpectSameAsParser(const std::string& bytes) {
  const std::string parser = testing::TreeOutcome(true, bytes);
  EXPECT_EQ(testing::TreeOutcome(false, bytes), parser) << bytes;
  return parser.rfind("EDOMParseError", 0) != 0;
}

// Answers as services write them, and the shapes around blank text, mixed
// content, references, comments and namespaces where a quick builder could
// part from the parser.
const std::vector<std::string>& Seeds() {
  static const std::vector<std::string> seeds{
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
      "<soap:Body><GetStatusByApikeyResponse xmlns=\"http://api.tolumbra.com/webservices/\">"
      "<GetStatusByApikeyResult><int>10</int><int>2</int></GetStatusByApikeyResult><status>200</status>"
      "<statusmessage>\xD8\xAA\xD8\xA7\xDB\x8C\xDB\x8C\xD8\xAF \xD8\xB4\xD8\xAF</statusmessage>"
      "</GetStatusByApikeyResponse></soap:Body></soap:Envelope>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <soap:Header>\n    <h:Trace "
      "xmlns:h=\"urn:trace\" soap:mustUnderstand=\"0\" id=\"t1\">abc</h:Trace>\n  </soap:Header>\n"
      "  <soap:Body>\n    <!-- answer -->\n    <RemainCreditByApiKeyResponse xmlns=\"http://api.tolumbra.com/"
      "webservices/\">\n      <RemainCreditByApiKeyResult>-12</RemainCreditByApiKeyResult>\n      "
      "<status> </status>\n      <statusmessage>a &amp; b &lt;c&gt; &#233;&#x1F600;</statusmessage>\n    "
      "</RemainCreditByApiKeyResponse>\n  </soap:Body>\n</soap:Envelope>\n<!-- end -->\n",
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
      "<faultcode>soap:Server</faultcode><faultstring>Server was unable to process request. --&gt; "
      "x</faultstring><detail><e a=\"\xD8\xAF\" b=\"\"><f xmlns=\"urn:f\">t</f>  </e></detail></soap:Fault>"
      "</soap:Body></soap:Envelope>",
      "<a><b href=\"#id1\"/><c id=\"id1\" xmlns:q=\"urn:q\" q:type=\"x\"><q:d>1</q:d><q:d/></c>"
      "<m>x<n/>  y</m><k>\t\n </k><l><!--c-->  </l><p>  <!--c--></p><s></s><t>&apos;&quot;]&gt;</t></a>",
  };
  return seeds;
}

TEST(XmlPlainTree, TreesAreThoseOfTheParser) {
  for (const std::string& seed : Seeds()) EXPECT_TRUE(ExpectSameAsParser(seed));
}

TEST(XmlPlainTree, BlankTextIsDroppedOrKeptAsByTheParser) {
  const char* cases[] = {
      "<a>  <b/>  <c/>\n</a>",   // between children: dropped
      "<a>   </a>",              // the only content: kept
      "<a> x <b/></a>",          // mixed content
      "<a><b/> x</a>",
      "<a><b/>x<c/>  <d/></a>",
      "<a>\r\n  <b/>\r\n</a>",   // line ends normalised
      "<a> \r\n</a>",
      "<a>x\ry</a>",
      "<a><!--\r\n--></a>",
      "<a>&#32;<b/></a>",
      "<a xmlns=\"\"/>",
      "<p:a xmlns:p=\"urn:p\"><b xmlns=\"urn:d\"><p:c/><d xmlns=\"urn:e\"/></b></p:a>",
      "<?xml version=\"1.0\"?><a b=\"\xC3\xA9\"/>",  // no declared encoding: markup differs
  };
  for (const char* doc : cases) ExpectSameAsParser(doc);
}

TEST(XmlPlainTree, MutatedDocumentsGiveTheParsersTreeOrItsFailure) {
  testing::Mutator mutator;
  for (size_t s = 0; s < Seeds().size(); ++s) {
    int wellFormed = 0;
    for (int i = 0; i < 3000; ++i) {
      if (ExpectSameAsParser(mutator.Mutate(Seeds()[s]))) ++wellFormed;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(wellFormed, 3000 / 20) << "seed " << s;
  }
}

}  // namespace
}  // namespace tolumbra::xml
