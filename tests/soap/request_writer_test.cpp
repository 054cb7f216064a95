/*
 * Compares the bytes WriteRequest makes from an operation, its argument values and a namespace
 * source with documents written out by hand. CallValues holds the arguments, Write looks up the
 * operation by name, and Expected puts the fixed envelope around the parameter markup. Comparing
 * bytes pins the order, the escaping and the form of empty elements at once. Other tests parse the
 * output back, or check that a failing source, an impossible character or unsuitable arguments end
 * in an exception.
 */
#include "soap/request_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "call_values.h"
#include "contract/settings.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_document.h"

namespace tolumbra {
namespace {

using testing::CallValues;

constexpr std::string_view kNs = "http://api.tolumbra.com/webservices/";

// Answers one fixed namespace and counts the questions.
class FixedNamespace final : public IOperationNamespaceSource {
 public:
  explicit FixedNamespace(std::u16string ns) : ns_(std::move(ns)) {}
  std::u16string OperationNamespace(const OperationInfo& op) override {
    asked_.emplace_back(op.name);
    return ns_;
  }
  // Keeps one entry per question, so a test can see both which operation was asked about and that
  // the writer asked once.
  std::vector<std::string> asked_;

 private:
  std::u16string ns_;
};

// The line breaks are part of the expected bytes: one follows the XML declaration and one ends the
// document, with none in between.
const std::string kHead =
    "<?xml version=\"1.0\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>";
const std::string kTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";

// The namespace and the parameters are inserted as they stand, so callers must pass them already
// escaped.
std::string Expected(std::string_view op, std::string_view ns, std::string_view params) {
  return kHead + "<" + std::string(op) + " xmlns=\"" + std::string(ns) + "\">" + std::string(params) +
         "</" + std::string(op) + ">" + kTail;
}

std::string Write(std::string_view opName, const CallValues& values,
                  std::u16string ns = Utf8ToUtf16(kNs)) {
  const OperationInfo* op = contract::FindOperation(opName);
  EXPECT_NE(op, nullptr) << opName;
  FixedNamespace source(std::move(ns));
  // Refs points into the values, so they must stay alive until the request has been written.
  return WriteRequest(*op, values.Refs(), source);
}

// The document is spelled out here without Expected, so a mistake in the shared head or tail
// cannot hide on both sides of the comparison. An empty string is written with a start and an end
// tag.
TEST(WriteRequest, CreditRequestIsExactlyTheDocumentTheServiceExpects) {
  CallValues values;
  values.S(u"k").Status(0, u"");
  EXPECT_EQ(Write("RemainCreditByApiKey", values),
            "<?xml version=\"1.0\"?>\n"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
            "<RemainCreditByApiKey xmlns=\"http://api.tolumbra.com/webservices/\">"
            "<apikey>k</apikey><status>0</status><statusmessage></statusmessage>"
            "</RemainCreditByApiKey></SOAP-ENV:Body></SOAP-ENV:Envelope>\n");
}

struct OperationCase {
  const char* op;
  // CallValues cannot be copied, so a table row holds a function that fills one and not the values
  // themselves.
  std::function<void(CallValues&)> values;
  const char* params;  // the operation element's content, written out by hand
};

TEST(WriteRequest, EveryOperationWritesItsParametersInDeclaredOrder) {
  // The lowest value has no positive counterpart in 64 bits, so formatting that negates first
  // would go wrong on it.
  constexpr int64_t kMinLong = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMaxLong = std::numeric_limits<int64_t>::max();
  // Array items are named after their type (string, int or long), and an empty array becomes a
  // single self-closed tag, unlike an empty string. In text, the characters & < > and the double
  // quote are escaped, while the apostrophe, tab and line feed stay as they are.
  const OperationCase cases[] = {
      {"SendSimpleByApikey",
       [](CallValues& v) {
         v.S(u"key-1").S(u"30001234").S(u"Hello").Strings({u"0912", u"0935"}).L(0).I(1).Status(0, u"");
       },
       "<apikey>key-1</apikey><sender>30001234</sender><message>Hello</message>"
       "<receptor><string>0912</string><string>0935</string></receptor>"
       "<unixdate>0</unixdate><msgmode>1</msgmode><status>0</status><statusmessage></statusmessage>"},
      {"SendSimpleByLoginInfo",
       [](CallValues& v) {
         // A carriage return must become &#13;, because an XML parser turns a raw one into a line
         // feed. The line feed itself can stay.
         v.S(u"user").S(u"p&ss<>").S(u"3000").S(u"line 1\rline 2\n").Strings({}).L(-1).I(0).Status(
             7, u"prev");
       },
       "<userName>user</userName><password>p&amp;ss&lt;&gt;</password><sender>3000</sender>"
       "<message>line 1&#13;line 2\n</message><receptor/><unixdate>-1</unixdate><msgmode>0</msgmode>"
       "<status>7</status><statusmessage>prev</statusmessage>"},
      {"SendArrayByApikey",
       [](CallValues& v) {
         v.S(u"k").Strings({u"1", u"2"}).Strings({u"x", u"\u0633\u0644\u0627\u0645"}).Strings({u"r"})
             .L(kMaxLong).Ints({1, -2}).Status(-1, u"");
       },
       "<apikey>k</apikey><sender><string>1</string><string>2</string></sender>"
       "<message><string>x</string><string>\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85</string></message>"
       "<receptor><string>r</string></receptor><unixdate>9223372036854775807</unixdate>"
       "<msgmode><int>1</int><int>-2</int></msgmode><status>-1</status><statusmessage></statusmessage>"},
      {"SendArrayByLoginInfo",
       [](CallValues& v) {
         v.S(u"u").S(u"p").Strings({}).Strings({}).Strings({}).L(kMinLong).Ints({}).Status(
             std::numeric_limits<int32_t>::min(), u"");
       },
       "<userName>u</userName><password>p</password><sender/><message/><receptor/>"
       "<unixdate>-9223372036854775808</unixdate><msgmode/><status>-2147483648</status>"
       "<statusmessage></statusmessage>"},
      {"GetStatusByApikey",
       [](CallValues& v) { v.S(u"k").Longs({kMinLong, 0, kMaxLong}).Status(0, u""); },
       "<apikey>k</apikey><messageid><long>-9223372036854775808</long><long>0</long>"
       "<long>9223372036854775807</long></messageid><status>0</status><statusmessage></statusmessage>"},
      {"GetStatusByLoginInfo",
       [](CallValues& v) { v.S(u"u").S(u"\u0633").Longs({42}).Status(0, u""); },
       "<userName>u</userName><password>\xD8\xB3</password><messageid><long>42</long></messageid>"
       "<status>0</status><statusmessage></statusmessage>"},
      {"CancelByApikey", [](CallValues& v) { v.S(u"</apikey>").Longs({}).Status(0, u""); },
       "<apikey>&lt;/apikey&gt;</apikey><messageid/><status>0</status><statusmessage></statusmessage>"},
      {"CancelByLoginInfo",
       [](CallValues& v) { v.S(u"\U0001F600").S(u"").Longs({1}).Status(0, u""); },
       "<userName>\xF0\x9F\x98\x80</userName><password></password><messageid><long>1</long></messageid>"
       "<status>0</status><statusmessage></statusmessage>"},
      {"ReceiveByApikey", [](CallValues& v) { v.S(u"k").S(u"3000").H(-32768).Status(0, u""); },
       "<apikey>k</apikey><lineNumber>3000</lineNumber><isread>-32768</isread><status>0</status>"
       "<statusmessage></statusmessage>"},
      {"ReceiveByLoginInfo",
       [](CallValues& v) { v.S(u"u").S(u"p").S(u"3000").H(1).Status(0, u""); },
       "<userName>u</userName><password>p</password><lineNumber>3000</lineNumber><isread>1</isread>"
       "<status>0</status><statusmessage></statusmessage>"},
      {"RemainCreditByApiKey", [](CallValues& v) { v.S(u"a&b").Status(12, u"x > y"); },
       "<apikey>a&amp;b</apikey><status>12</status><statusmessage>x &gt; y</statusmessage>"},
      {"RemainCreditByLoginInfo",
       [](CallValues& v) {
         // U+FFFD is written as it is, and the lone surrogate after it has no UTF-8 form and is
         // replaced by the same character, so the two units give the same three bytes twice.
         v.S(u"u").S(u"\"q\" 'a'\t").Status(std::numeric_limits<int32_t>::max(), u"\xFFFD\xD800");
       },
       "<userName>u</userName><password>&quot;q&quot; 'a'\t</password><status>2147483647</status>"
       "<statusmessage>\xEF\xBF\xBD\xEF\xBF\xBD</statusmessage>"},
  };
  // An operation added to the contract without a row here makes the counts differ and stops the
  // test.
  ASSERT_EQ(std::size(cases), contract::Operations().size());
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.op);
    // Values append to what is already held, so each case needs an object of its own.
    CallValues values;
    c.values(values);
    EXPECT_EQ(Write(c.op, values), Expected(c.op, kNs, c.params));
  }
}

// The escaping is checked by its effect: a parser must give back the original text. The carriage
// returns would come back as line feeds if written raw, and &amp; typed by a user must not come
// back as a bare ampersand.
TEST(WriteRequest, TextReadsBackUnchanged) {
  const std::u16string texts[] = {
      u"a & b < c > d \" e ' f", u"</apikey><x>", u"line 1\rline 2\r\nline 3\n", u"\t tab ",
      u"\u0633\u0644\u0627\u0645 \U0001F600", u"]]>", u"&amp;",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    CallValues values;
    values.S(text).Status(0, text);
    const std::string bytes = Write("RemainCreditByApiKey", values);
    xml::Document doc = xml::Document::Parse(bytes);
    // The path runs from the envelope through the body to the operation element.
    xml::Node op = doc.Root().FirstChildElement().FirstChildElement();
    EXPECT_EQ(Utf8ToUtf16(op.FirstChildElement().StrictText()), text);
    // The same text was put in the first and last parameters, and two steps from apikey pass
    // status and reach statusmessage.
    EXPECT_EQ(Utf8ToUtf16(op.FirstChildElement().NextSiblingElement().NextSiblingElement().StrictText()),
              text);
  }
}

// The namespace comes from the source passed in and not from the settings, and its ampersand is
// escaped on the way into the attribute.
TEST(WriteRequest, OperationElementTakesTheNamespaceTheSourceGives) {
  CallValues values;
  values.S(u"k").Longs({5}).Status(0, u"");
  const OperationInfo& op = *contract::FindOperation("GetStatusByApikey");
  FixedNamespace described(u"urn:described&more/");
  const std::string bytes = WriteRequest(op, values.Refs(), described);
  EXPECT_EQ(bytes, Expected("GetStatusByApikey", "urn:described&amp;more/",
                            "<apikey>k</apikey><messageid><long>5</long></messageid>"
                            "<status>0</status><statusmessage></statusmessage>"));
  EXPECT_EQ(described.asked_, std::vector<std::string>{"GetStatusByApikey"});
}

// Attributes need more escaping than element text: a parser turns a raw tab or line feed in an
// attribute into a space, so both are written as references here although they stay raw in text.
// Thus a, tab, b becomes a&#9;b.
TEST(WriteRequest, NamespaceFromTheDescriptionIsEscapedAsAnAttribute) {
  struct Case {
    std::u16string ns;
    const char* written;
  };
  const Case cases[] = {
      {u"urn:plain/", "urn:plain/"},
      {u"urn:\"q\"<&>", "urn:&quot;q&quot;&lt;&amp;&gt;"},
      {u"urn:a\tb\nc\rd", "urn:a&#9;b&#10;c&#13;d"},
      {u"http://\u0633.example/", "http://\xD8\xB3.example/"},  // UTF-8 as in element text
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    CallValues values;
    values.S(u"k").Status(0, u"");
    const std::string bytes = Write("RemainCreditByApiKey", values, c.ns);
    EXPECT_EQ(bytes, Expected("RemainCreditByApiKey", c.written,
                              "<apikey>k</apikey><status>0</status><statusmessage></statusmessage>"));
    // An empty namespace is compared as bytes and not read back.
    if (!c.ns.empty()) {
      xml::Document doc = xml::Document::Parse(bytes);
      EXPECT_EQ(Utf8ToUtf16(doc.Root().FirstChildElement().FirstChildElement().NamespaceUri()), c.ns);
    }
  }
}

// ContractNamespaceSource answers with the namespace held in the settings, so that must be set
// before the request is written.
TEST(WriteRequest, DirectModeUsesTheServiceNamespace) {
  Settings::Instance().SetServiceNamespace("http://sandbox.test/ws/");
  CallValues values;
  values.S(u"k").Status(0, u"");
  ContractNamespaceSource direct;
  EXPECT_EQ(WriteRequest(*contract::FindOperation("RemainCreditByApiKey"), values.Refs(), direct),
            Expected("RemainCreditByApiKey", "http://sandbox.test/ws/",
                     "<apikey>k</apikey><status>0</status><statusmessage></statusmessage>"));
}

// The writer must neither wrap nor reword an error from the namespace source, so the message is
// compared in full.
TEST(WriteRequest, NamespaceSourceFailurePassesUnchanged) {
  struct Failing final : IOperationNamespaceSource {
    std::u16string OperationNamespace(const OperationInfo&) override {
      throw Exception("Unable to load WSDL File/Location: x.  Error [y]");
    }
  } failing;
  CallValues values;
  values.S(u"k").Status(0, u"");
  try {
    WriteRequest(*contract::FindOperation("RemainCreditByApiKey"), values.Refs(), failing);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unable to load WSDL File/Location: x.  Error [y]");
  }
}

// The error names the code point in four hexadecimal digits, and the same wording is expected
// wherever the character stands.
TEST(WriteRequest, CharacterXmlCannotCarryFailsNamingIt) {
  struct Case {
    std::u16string text;
    const char* message;
  };
  // The text with U+0000 is built with an explicit length of 4, since a plain literal would end at
  // the null and lose the character under test.
  const Case cases[] = {
      {u"a\u0001b", "Character U+0001 cannot be written in XML"},
      {std::u16string(u"nul\0", 4), "Character U+0000 cannot be written in XML"},
      {u"\u001F", "Character U+001F cannot be written in XML"},
      {u"\uFFFE", "Character U+FFFE cannot be written in XML"},
      {u"x\uFFFF", "Character U+FFFF cannot be written in XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Three places are tried for each text: the first parameter, the last parameter and the
    // namespace attribute. The other two stay harmless each time, so the error can have just one
    // cause.
    for (int where = 0; where < 3; ++where) {
      CallValues values;
      if (where == 0) values.S(c.text).S(u"3000").H(0).Status(0, u"");
      if (where == 1) values.S(u"k").S(u"3000").H(0).Status(0, c.text);
      std::u16string ns = where == 2 ? u"urn:" + c.text : u"urn:x";
      if (where == 2) values.S(u"k").S(u"3000").H(0).Status(0, u"");
      try {
        Write("ReceiveByApikey", values, ns);
        // Records the failure without leaving the test, so the remaining places and texts are
        // still tried.
        ADD_FAILURE() << "written, place " << where;
      } catch (const ESOAPDomConvertError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  // The bad character is in the second array item, behind a valid one, so checking the first item
  // alone would not be enough.
  CallValues inArray;
  inArray.S(u"k").S(u"s").S(u"m").Strings({u"0912", u"\u0008"}).L(0).I(1).Status(0, u"");
  EXPECT_THROW(Write("SendSimpleByApikey", inArray), ESOAPDomConvertError);
}

// First the two status values are missing, then a 64-bit number stands where the API key text
// belongs. Both must raise an error and not produce a document with missing or mistyped elements.
TEST(WriteRequest, ArgumentsThatDoNotFitTheOperationFail) {
  CallValues tooFew;
  tooFew.S(u"k");
  EXPECT_THROW(Write("RemainCreditByApiKey", tooFew), Exception);
  CallValues wrongType;
  wrongType.L(1).Status(0, u"");
  EXPECT_THROW(Write("RemainCreditByApiKey", wrongType), Exception);
}

}  // namespace
}  // namespace tolumbra
