/*
 * Feeds small Fault elements to ReadFault and compares what the thrown exception carries, then
 * passes a whole answer through ReadResponse to see the same error come out of ordinary reading. A
 * helper turns the exception into a plain record, so a table row is just a fault and its four
 * expected values. Text children with other markup inside must raise a different error, while the
 * detail element may hold anything. A fault must also leave the caller's variables as they were.
 */
#include "soap/fault_reader.h"

#include <gtest/gtest.h>

#include <optional>

#include "contract/contract.h"
#include "platform/exception.h"
#include "soap/response_reader.h"

namespace tolumbra {
namespace {

// The message is a narrow string because it comes from what(), while the other three are UTF-16 as
// the exception holds them.
struct Raised {
  std::string message;
  std::u16string code, actor, detail;
  friend bool operator==(const Raised&, const Raised&) = default;
  // Standard narrow streams cannot print a std::u16string, so a failed comparison shows the sizes
  // of those fields.
  friend std::ostream& operator<<(std::ostream& os, const Raised& r) {
    return os << "message '" << r.message << "', code size " << r.code.size() << ", actor size "
              << r.actor.size() << ", detail size " << r.detail.size();
  }
};

// Reads a Fault element on its own; returns what ERemotableException carried.
Raised ReadFaultOf(std::string_view faultXml) {
  xml::Document doc = xml::Document::Parse(faultXml);
  try {
    // The helper counts on ReadFault leaving by an exception, since there is no value to return
    // after the try. Errors of another type pass through to the test.
    ReadFault(doc.Root());
  } catch (const ERemotableException& e) {
    return {e.what(), e.FaultCode(), e.FaultActor(), e.FaultDetail()};
  }
}

// Child names match in any letter case and any namespace, and a later child replaces an earlier
// one of the same name, so "first" then "second" gives "second". A missing child leaves its field
// empty.
TEST(ReadFault, FaultDataFromTheFaultsChildren) {
  struct Case {
    const char* name;
    const char* fault;
    Raised raised;
  };
  // Text fields arrive decoded, so a CDATA section gives its plain content. The detail is carried
  // as markup instead: its own tags keep their spelling and x &amp; y stays escaped.
  const Case cases[] = {
      {"prefixed fault code kept whole",
       "<soap:Fault xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><faultcode>soap:Server</faultcode>"
       "<faultstring>Server was unable to process request.</faultstring></soap:Fault>",
       {"Server was unable to process request.", u"soap:Server", u"", u""}},
      {"names in other letter cases",
       "<Fault><FAULTCODE>c</FAULTCODE><FaultString>s</FaultString><FaultActor>a</FaultActor>"
       "<DETAIL>d</DETAIL></Fault>",
       {"s", u"c", u"a", u"<DETAIL>d</DETAIL>"}},
      {"the last of a name wins",
       "<Fault><faultstring>first</faultstring><faultcode>1</faultcode><faultstring>second</faultstring>"
       "<faultcode>2</faultcode></Fault>",
       {"second", u"2", u"", u""}},
      {"empty faultstring", "<Fault><faultstring/><faultcode>c</faultcode></Fault>", {"", u"c", u"", u""}},
      {"no children at all", "<Fault/>", {"", u"", u"", u""}},
      {"children in any namespace, others ignored",
       "<f:Fault xmlns:f=\"urn:f\"><f:faultstring>ns</f:faultstring><other>x</other></f:Fault>",
       {"ns", u"", u"", u""}},
      {"cdata and character references",
       "<Fault><faultstring><![CDATA[a < b]]></faultstring><faultactor>&#x633;</faultactor></Fault>",
       {"a < b", u"", u"\u0633", u""}},
      {"whole detail element carried, tags included",
       "<Fault><faultstring>bad</faultstring><detail><e:code xmlns:e=\"urn:e\">17</e:code><hint>x &amp; y</hint>"
       "<empty/></detail></Fault>",
       {"bad", u"", u"", u"<detail><e:code xmlns:e=\"urn:e\">17</e:code><hint>x &amp; y</hint><empty/></detail>"}},
      {"message in the system code page",
       "<Fault><faultstring>\xD8\xAE\xD8\xB7\xD8\xA7 \xF0\x9F\x98\x80</faultstring></Fault>",
       {"\xD8\xAE\xD8\xB7\xD8\xA7 \xF0\x9F\x98\x80", u"", u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFaultOf(c.fault), c.raised);
  }
}

// One bad child sits in each of the three text fields, and the later two follow a good
// faultstring, so reading that one correctly is not enough. Even a comment beside the text breaks
// the rule of a single text node.
TEST(ReadFault, TextChildThatIsNotASingleTextNodeFails) {
  const char* faults[] = {
      "<Fault><faultstring>a<b/></faultstring></Fault>",
      "<Fault><faultstring>ok</faultstring><faultcode><q>c</q></faultcode></Fault>",
      "<Fault><faultstring>ok</faultstring><faultactor>a<!--c--></faultactor></Fault>",
  };
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    xml::Document doc = xml::Document::Parse(fault);
    try {
      ReadFault(doc.Root());
    } catch (const EXMLDocError& e) {
      EXPECT_STREQ(e.what(), "Element does not contain a single text node");
      continue;
    } catch (const Exception& e) {
      ADD_FAILURE() << "other error: " << e.what();
    }
  }
}

// The detail is exempt from the single text rule, because it is copied as markup and not read as
// text.
TEST(ReadFault, DetailMayHoldAnyMarkup) {
  EXPECT_EQ(ReadFaultOf("<Fault><detail>text<a/><![CDATA[c]]></detail></Fault>").detail,
            u"<detail>text<a/><![CDATA[c]]></detail>");
}

TEST(ReadFault, FaultInAnAnswerEndsTheReadingWithTheFaultError) {
  const OperationInfo& op = *contract::FindOperation("GetStatusByApikey");
  // The result and both status values start with recognisable contents, so that the checks at the
  // end can tell an untouched variable from one that was reset or overwritten.
  ArrayOfInt result{5};
  int32_t status = 3;
  std::u16string statusmessage = u"kept";
  std::u16string apikey = u"k";
  ArrayOfLong ids;
  // The references follow the operation's declared parameter order, and the result is passed apart
  // from them.
  const ValueRef params[] = {&apikey, &ids, &status, &statusmessage};
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Wrong API key</faultstring>"
      "<detail/></soap:Fault></soap:Body></soap:Envelope>";
  try {
    ReadResponse(body, op, &result, params);
    FAIL() << "no error";
  } catch (const ERemotableException& e) {
    EXPECT_STREQ(e.what(), "Wrong API key");
    EXPECT_EQ(e.FaultCode(), u"soap:Client");
    EXPECT_EQ(e.FaultDetail(), u"<detail/>");
  }
  EXPECT_EQ(result, ArrayOfInt{5});
  EXPECT_EQ(status, 3);
  EXPECT_EQ(statusmessage, u"kept");
}

}  // namespace
}  // namespace tolumbra
