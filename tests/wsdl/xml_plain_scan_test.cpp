// The quick check of plain documents against the general parser: whatever the
// check accepts, the parser accepts with the very same elements, and the
// realistic description is plain, so descriptions take the quick way.

#include "platform/xml_plain_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/xml_stream.h"
#include "support/mutations.h"

namespace tolumbra::xml {
namespace {

// Writes down every report; declines to descend into a few elements, as the
// description model does, so the left-out subtrees are compared too.
class Recorder final : public StreamHandler {
 public:
  std::string log;
  bool StartElement(const StreamElement& e) override {
    log += "<" + std::to_string(e.Depth()) + " " + std::string(e.Prefix()) + "|" +
           std::string(e.LocalName()) + "|" + std::string(e.NamespaceUri());
    for (int i = 0; i < e.NamespaceCount(); ++i)
      log += " ns[" + std::string(e.NamespacePrefix(i)) + "=" + std::string(e.NamespaceUriAt(i)) + "]";
    for (const char* name : {"name", "binding", "location", "soapAction", "namespace", "verb",
                             "targetNamespace", "type", "a", "b"}) {
      if (auto v = e.Attribute(name)) log += std::string(" ") + name + "=" + *v;
    }
    log += ">";
    return !(e.NameIs("types") || e.NameIs("message") || e.NameIs("skip"));
  }
  void EndElement(int depth) override { log += "</" + std::to_string(depth) + ">"; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Verdict {
  bool accepted;
  std::string log;
};

Verdict ByParser(const std::string& bytes) {
  Recorder r;
  try {
    ParseStream(bytes, r);
    return {true, r.log};
  } catch (const EDOMParseError&) {
    return {false, {}};
  }
}

// The property: a plain verdict is the parser's verdict, reported alike, and
// a refusal reports nothing. The eager pass gives the same verdict and, when
// it accepts, the same reports. True when the check accepted.
bool ExpectAgrees(const std::string& bytes) {
  Recorder quick, eager;
  const bool accepted = ScanPlainDocument(bytes, &quick);
  EXPECT_EQ(ScanPlainDocumentEagerly(bytes, eager), accepted) << bytes;
  if (accepted) {
    const Verdict parser = ByParser(bytes);
    EXPECT_TRUE(parser.accepted) << "accepted what the parser refuses:\n" << bytes;
    EXPECT_EQ(quick.log, parser.log) << bytes;
    EXPECT_EQ(eager.log, parser.log) << bytes;
    return true;
  }
  EXPECT_TRUE(quick.log.empty()) << bytes;
  return false;
}

const std::vector<std::string>& PlainDocuments() {
  static const std::vector<std::string> docs{
      "<a/>",
      "<?xml version=\"1.0\"?><a b='1' a=\"x\"/>",
      "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\r\n<!-- c --><p:a xmlns:p=\"urn:x\" "
      "p:b=\"2\" b=\"3\"><p:c a=\"A\"/>t&amp;&lt;&#233;&gt;]<skip><d name=\"in\"/></skip>"
      "<e xmlns=\"http://e.example/\" name=\"د\"><f xmlns=\"\"/></e></p:a><!-- after -->\n",
      "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:tns=\"http://api.tolumbra.com/webservices/\" targetNamespace=\"http://api.tolumbra.com/"
      "webservices/\"><wsdl:service name=\"v1\"><wsdl:port name=\"v1Soap\" binding=\"tns:v1Soap\">"
      "<soap:address xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" location=\"http://127.0.0.1:8080/"
      "soap/v1.asmx\"/></wsdl:port></wsdl:service></wsdl:definitions>",
  };
  return docs;
}

TEST(XmlPlainScan, PlainDocumentsAreReportedAsByTheParser) {
  for (const std::string& doc : PlainDocuments()) EXPECT_TRUE(ExpectAgrees(doc)) << doc;
}

TEST(XmlPlainScan, RealisticDescriptionIsPlainAndReportedAsByTheParser) {
  const std::string doc = ReadFile(std::string(TOLUMBRA_WSDL_TEST_DATA) + "/v1.wsdl");
  ASSERT_FALSE(doc.empty());
  EXPECT_TRUE(ExpectAgrees(doc));
}

// Documents the check leaves to the parser (it reports nothing for them),
// whether or not they are well formed.
TEST(XmlPlainScan, LeavesWhatIsNotPlainToTheParser) {
  const char* cases[] = {
      "",
      "\xEF\xBB\xBF<a/>",                              // byte-order mark
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
      "<?xml version=\"1.1\"?><a/>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a><?pi x?></a>",
      "<a><![CDATA[x]]></a>",
      "<a b=\"x&amp;y\"/>",                            // reference in a value
      "<a b=\"x\ny\"/>",                               // line break in a value
      "<a xmlns:p=\"rel/ative\"/>",
      "<a xmlns:p=\"http://x/%20\"/>",
      "<a xml:lang=\"fa\"/>",
      "<\xD8\xAF/>",                                   // name beyond ASCII
      "<a>x</a><b/>",                                  // two roots
      "<a>&nbsp;</a>",
      "<a>]]></a>",
      "<a><b></a></b>",
      "<p:a/>",
      "<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:b=\"1\" q:b=\"2\"/>",
      "<a b=\"1\" b=\"2\"/>",
      "<a b=\"1\"c=\"2\"/>",
      "<a>\x01</a>",
      "<a>\xC3</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a>&#0;</a>",
      "<a><!-- x -- y --></a>",
      "<a></a",                                        // cut short in a name
      "<a/>b",
      "<a x",
      "<p:",
  };
  for (const char* doc : cases) ExpectAgrees(doc);
  for (const char* doc : cases) {
    Recorder quick;
    EXPECT_FALSE(ScanPlainDocument(doc, &quick)) << doc;
  }
}

// Every prefix of a plain document, each in a buffer of exactly its size, so
// a read past the end shows under a memory checker.
TEST(XmlPlainScan, CutDocumentsAreReadOnlyWithinTheirBytes) {
  const std::string& doc = PlainDocuments()[2];
  for (size_t n = 0; n <= doc.size(); ++n) {
    const std::unique_ptr<char[]> bytes(new char[n == 0 ? 1 : n]);
    std::memcpy(bytes.get(), doc.data(), n);
    Recorder exact;
    const bool accepted = ScanPlainDocument(std::string_view(bytes.get(), n), &exact);
    EXPECT_EQ(accepted, ExpectAgrees(doc.substr(0, n))) << n;
  }
}

// Byte-level mutations of plain documents.
TEST(XmlPlainScan, MutatedDocumentsAgreeWithTheParser) {
  std::vector<std::string> seeds = PlainDocuments();
  seeds.push_back(ReadFile(std::string(TOLUMBRA_WSDL_TEST_DATA) + "/v1.wsdl"));
  testing::Mutator mutator;
  for (size_t s = 0; s < seeds.size(); ++s) {
    const std::string& seed = seeds[s];
    const int rounds = seed.size() > 4096 ? 1000 : 3000;
    int accepted = 0;
    for (int i = 0; i < rounds; ++i) {
      if (ExpectAgrees(mutator.Mutate(seed))) ++accepted;
      if (::testing::Test::HasFailure()) return;
    }
    // Enough mutants stay plain for the comparison to mean something.
    if (seed.size() > 64) {
      EXPECT_GT(accepted, rounds / 20) << "seed " << s;
    }
  }
}

}  // namespace
}  // namespace tolumbra::xml
