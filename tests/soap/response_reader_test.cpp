#include "soap/response_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra {
namespace {

// The body is pasted in unescaped, so it must already be XML. It may also close and reopen
// soap:Body itself, which is how one test gets a second body out of this helper.
std::string Envelope(std::string_view body) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         std::string(body) + "</soap:Body></soap:Envelope>";
}

// A record that no reading produces, to show the slot was left alone.
ApiReceive Untouched() {
  ApiReceive record;
  record.messageid = 99;
  return record;
}

// The slots of one call, filled with recognisable values before reading.
struct Call {
  // The lookup result is dereferenced without a check, so opName must be an operation the contract
  // knows.
  explicit Call(std::string_view opName) : op(*contract::FindOperation(opName)) {
    // One slot is added per parameter in contract order, because ReadResponse gets the slots as a
    // plain list next to op. The two status outputs are picked by name before the type is looked
    // at. The addresses are taken in the constructor body, when all members below already hold
    // their starting values.
    for (const ParamInfo& p : op.params) {
      if (p.name == "status") params.emplace_back(&status);
      else if (p.name == "statusmessage") params.emplace_back(&statusmessage);
      else if (p.type == XsType::Short) params.emplace_back(&isread);
      else params.emplace_back(&inText);  // every other input here is text
    }
  }
  // Picks the slot whose C++ type fits the operation's result type. Any type not listed ends up at
  // records, so an operation with a further result type needs its own case here.
  ValueRef Result() {
    switch (op.resultType) {
      case XsType::Long: return &credit;
      case XsType::ArrayOfInt: return &ints;
      case XsType::ArrayOfLong: return &longs;
      default: return &records;
    }
  }
  // Lets exceptions through. Tests that expect success call this directly, and an escaping
  // exception then fails them.
  void Read(std::string_view body) { ReadResponse(body, op, Result(), params); }

  const OperationInfo& op;
  // Holds pointers into this same object, so a copied Call would still write to the slots of the
  // original.
  std::vector<ValueRef> params;
  // No credit row sends -7, so finding it after a read proves that no result was stored.
  int64_t credit = -7;
  // The arrays start with one item instead of empty, so that an empty array that was stored can be
  // told from no store at all.
  ArrayOfInt ints{99};
  ArrayOfLong longs{99};
  ArrayOfApiReceive records{Untouched()};
  int32_t status = 99;
  std::u16string statusmessage = u"sent";
  // Shared by all text inputs of the operation. It must still read "in" after a call, whatever the
  // answer contains.
  std::u16string inText = u"in";
  int16_t isread = 1;
};

// What a failed reading raised: its kind and message.
struct Failure {
  std::string kind;
  std::string message;
  friend bool operator==(const Failure&, const Failure&) = default;
  // Lets GoogleTest print kind and message when a comparison fails.
  friend std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << f.kind << ": " << f.message;
  }
};

// Returns nullopt when the read finishes normally. The call is taken by reference so that its
// slots can be checked after a failure too. Handlers are tried from top to bottom, so a type
// derived from another one listed here has to stand above it, or it would be reported under the
// base's name. Other exception types pass through and fail the test.
std::optional<Failure> ReadCatching(Call& call, std::string_view body) {
  try {
    call.Read(body);
    return std::nullopt;
  } catch (const ERemotableException& e) {
    return Failure{"ERemotableException", e.what()};
  } catch (const ESOAPDomConvertError& e) {
    return Failure{"ESOAPDomConvertError", e.what()};
  } catch (const EDOMParseError& e) {
    return Failure{"EDOMParseError", e.what()};
  } catch (const EXMLDocError& e) {
    return Failure{"EXMLDocError", e.what()};
  } catch (const EConvertError& e) {
    return Failure{"EConvertError", e.what()};
  }
}

// Builds the expected error for text that is no integer, quoting the text as the reader saw it
// after any trimming: Convert("12a") expects "'12a' is not a valid integer value", and Convert("")
// expects an empty pair of quotes.
Failure Convert(std::string_view text) {
  return {"EConvertError", "'" + std::string(text) + "' is not a valid integer value"};
}

// The three values describe the slots after the read, whether or not it failed, so a failing row
// also states what had been stored by then.
struct CreditCase {
  const char* name;
  std::string body;
  int64_t credit;
  int32_t status;
  std::u16string statusmessage;
  // Empty means that the read must return without an exception.
  std::optional<Failure> failure;
};

// Pins down how the return element is found and when values are stored. A lone child is the return
// element whatever its name; among several, a listed return name is needed, compared without
// regard to case. If none is found, the read fails before any status is stored. After that,
// children are stored in document order, so an error leaves the earlier ones in place.
TEST(ReadResponse, CreditAnswers) {
  // Must equal the starting value of Call::statusmessage; rows use it to say that no message was
  // stored.
  const std::u16string kept = u"sent";
  // Some rows traced: in "values before a failure stay stored" the message "first" and the credit
  // 5 are written, then "bad" throws, so status stays 99. In "integer text rule forms" $FF gives
  // 255 and +0x10 gives 16. 2147483648 is one more than a 32-bit status can hold, so that row
  // fails after the credit 1 was stored. A nil statusmessage is written as empty text, whereas a
  // nil result fails like an empty one.
  const CreditCase cases[] = {
      {"result, status and text", Envelope("<R><RemainCreditByApiKeyResult>1500</RemainCreditByApiKeyResult>"
                                           "<status>0</status><statusmessage>OK</statusmessage></R>"),
       1500, 0, u"OK", std::nullopt},
      {"order does not matter", Envelope("<R><statusmessage>OK</statusmessage><status>0</status>"
                                         "<RemainCreditByApiKeyResult>1500</RemainCreditByApiKeyResult></R>"),
       1500, 0, u"OK", std::nullopt},
      {"return name in lower case, Status ignored",
       Envelope("<R><remaincreditbyapikeyresult>3</remaincreditbyapikeyresult><Status>5</Status>"
                "<statusmessage>m</statusmessage></R>"),
       3, 99, u"m", std::nullopt},
      {"any listed return name for any operation",
       Envelope("<R><statusmessage>m</statusmessage><status>4</status>"
                "<SendSimpleByApikeyResult>5</SendSimpleByApikeyResult></R>"),
       5, 4, u"m", std::nullopt},
      {"single child taken as the return element",
       Envelope("<R><statusmessage>x</statusmessage></R>"), -7, 99, kept, Convert("x")},
      {"single child of any name", Envelope("<R><anything>12</anything></R>"), 12, 99, kept,
       std::nullopt},
      {"no return element",
       Envelope("<m:R xmlns:m=\"urn:m\"><status>1</status><statusmessage>m</statusmessage></m:R>"), -7,
       99, kept,
       Failure{"ESOAPDomConvertError",
               "SOAP Response Packet: result element expected, received \"<m:R xmlns:m=\"urn:m\">"
               "<status>1</status><statusmessage>m</statusmessage></m:R>\""}},
      {"blanks and line breaks trimmed",
       Envelope("<R><RemainCreditByApiKeyResult> \r\n\t42 \n</RemainCreditByApiKeyResult>"
                "<status>\n7\n</status></R>"),
       42, 7, kept, std::nullopt},
      {"empty result", Envelope("<R><RemainCreditByApiKeyResult/><status>0</status></R>"), -7, 99, kept,
       Convert("")},
      {"nil result fails like empty text",
       Envelope("<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                "<RemainCreditByApiKeyResult xsi:nil=\"true\"/><status>0</status></R>"),
       -7, 99, kept, Convert("")},
      {"type attribute changes nothing",
       Envelope("<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                "<RemainCreditByApiKeyResult xsi:type=\"xsd:string\">8</RemainCreditByApiKeyResult>"
                "<statusmessage xsi:nil=\"true\"/></R>"),
       8, 99, u"", std::nullopt},
      {"integer text rule forms",
       Envelope("<R><RemainCreditByApiKeyResult>$FF</RemainCreditByApiKeyResult><status>+0x10</status></R>"),
       255, 16, kept, std::nullopt},
      {"64-bit extreme", Envelope("<R><RemainCreditByApiKeyResult>-9223372036854775808</RemainCreditByApiKeyResult>"
                                  "<status>-2147483648</status></R>"),
       INT64_MIN, INT32_MIN, kept, std::nullopt},
      {"status out of 32-bit range",
       Envelope("<R><RemainCreditByApiKeyResult>1</RemainCreditByApiKeyResult><status>2147483648</status></R>"),
       1, 99, kept, Convert("2147483648")},
      {"result out of 64-bit range",
       Envelope("<R><RemainCreditByApiKeyResult>9223372036854775808</RemainCreditByApiKeyResult></R>"), -7, 99,
       kept, Convert("9223372036854775808")},
      {"trailing garbage", Envelope("<R><RemainCreditByApiKeyResult>12a</RemainCreditByApiKeyResult></R>"), -7,
       99, kept, Convert("12a")},
      {"cdata result is read as its markup",
       Envelope("<R><RemainCreditByApiKeyResult><![CDATA[5]]></RemainCreditByApiKeyResult><status>0</status></R>"),
       -7, 99, kept, Convert("<![CDATA[5]]>")},
      {"two status elements: the first is stored",
       Envelope("<R><RemainCreditByApiKeyResult>1</RemainCreditByApiKeyResult><status>1</status>"
                "<status>2</status><statusmessage>a</statusmessage><statusmessage>b</statusmessage></R>"),
       1, 1, u"a", std::nullopt},
      {"values before a failure stay stored",
       Envelope("<R><statusmessage>first</statusmessage><RemainCreditByApiKeyResult>5</RemainCreditByApiKeyResult>"
                "<status>bad</status><statusmessage>late</statusmessage></R>"),
       5, 99, u"first", Convert("bad")},
      {"in parameters never written back",
       Envelope("<R><RemainCreditByApiKeyResult>1</RemainCreditByApiKeyResult><apikey>new</apikey></R>"), 1, 99,
       kept, std::nullopt},
      {"text is node text, untrimmed, markup kept",
       Envelope("<R><RemainCreditByApiKeyResult>1</RemainCreditByApiKeyResult>"
                "<statusmessage> a<b>&amp;</b> \xD8\xB3</statusmessage></R>"),
       1, 99, u" a<b>&amp;</b> \u0633", std::nullopt},
      {"response element of any name and namespace",
       Envelope("<x:Whatever xmlns:x=\"urn:other\"><x:RemainCreditByApiKeyResult>6</x:RemainCreditByApiKeyResult>"
                "<x:status>2</x:status></x:Whatever>"),
       6, 2, kept, std::nullopt},
      {"empty body", Envelope(""), -7, 99, kept, std::nullopt},
      {"body without elements", Envelope("<!-- nothing -->"), -7, 99, kept, std::nullopt},
      {"no body",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header/></soap:Envelope>",
       -7, 99, kept, std::nullopt},
      {"body and header in any namespace, other envelope children passed over",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Extra><R><a>1</a></R></Extra>"
       "<Header/><o:Body xmlns:o=\"urn:o\"><R><RemainCreditByApiKeyResult>2</RemainCreditByApiKeyResult></R>"
       "</o:Body></s:Envelope>",
       2, 99, kept, std::nullopt},
      {"lower-case fault is a response element", Envelope("<fault><faultstring>9</faultstring></fault>"), 9, 99,
       kept, std::nullopt},
      {"fault that is not the first child is not a fault",
       Envelope("<R><RemainCreditByApiKeyResult>3</RemainCreditByApiKeyResult></R>"
                "<soap:Fault><faultstring>no</faultstring></soap:Fault>"),
       3, 99, kept, std::nullopt},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Call per row, since values stored by one row would otherwise pass for the markers of
    // the next.
    Call call("RemainCreditByApiKey");
    // Has to run before the slot checks, as it performs the read. The checks are EXPECT, not
    // ASSERT, so one mismatch does not hide the others.
    EXPECT_EQ(ReadCatching(call, c.body), c.failure);
    EXPECT_EQ(call.credit, c.credit);
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(call.statusmessage, c.statusmessage);
    // Checked for every row; the one that sends an apikey element with "new" is the row that would
    // overwrite it if inputs were written back.
    EXPECT_EQ(call.inText, u"in");
  }
}

// Covers errors in the frame around the response element. The document element is compared by
// namespace and local name, both case-sensitive, and the message joins them with a colon, so an
// Envelope without a namespace is reported as ":Envelope".
TEST(ReadResponse, EnvelopeStructureFailures) {
  const std::string soap11 = "http://schemas.xmlsoap.org/soap/envelope/";
  struct Case {
    const char* name;
    std::string body;
    Failure failure;
  };
  const Case cases[] = {
      {"soap 1.2 envelope",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
       {"ESOAPDomConvertError", "DocumentElement " + soap11 +
                                    ":Envelope expected, http://www.w3.org/2003/05/soap-envelope:Envelope found"}},
      {"envelope without namespace", "<Envelope><Body/></Envelope>",
       {"ESOAPDomConvertError", "DocumentElement " + soap11 + ":Envelope expected, :Envelope found"}},
      {"other document element", "<s:envelope xmlns:s=\"" + soap11 + "\"/>",
       {"ESOAPDomConvertError", "DocumentElement " + soap11 + ":Envelope expected, " + soap11 + ":envelope found"}},
      {"envelope without children", "<s:Envelope xmlns:s=\"" + soap11 + "\"></s:Envelope>",
       {"ESOAPDomConvertError", "Invalid SOAP response"}},
      {"two headers", "<s:Envelope xmlns:s=\"" + soap11 + "\"><s:Header/><s:Header/><s:Body/></s:Envelope>",
       {"ESOAPDomConvertError", "Invalid SOAP response"}},
      {"two bodies", "<s:Envelope xmlns:s=\"" + soap11 + "\"><s:Body/><s:Body/></s:Envelope>",
       {"ESOAPDomConvertError", "Invalid SOAP response"}},
      {"not well formed", "<s:Envelope xmlns:s=\"" + soap11 + "\">\n<s:Body></s:Bod>\n</s:Envelope>",
       {"EDOMParseError", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("RemainCreditByApiKey");
    const std::optional<Failure> failure = ReadCatching(call, c.body);
    // ASSERT ends the test here when nothing was raised, because the lines below dereference the
    // optional.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, c.failure.kind);
    if (c.failure.kind == "EDOMParseError")
      EXPECT_NE(failure->message.find("\r\nLine: 2\r\n<s:Body></s:Bod>"), std::string::npos) << failure->message;
    else
      EXPECT_EQ(failure->message, c.failure.message);
  }
}

// The duplicate body is noticed only on reaching it, after the first one has been read. Callers
// must therefore not take an exception as a sign that their slots are unchanged.
TEST(ReadResponse, SecondBodyFailsAfterTheFirstWasStored) {
  Call call("RemainCreditByApiKey");
  // The text closes the first Body and opens a second, which Envelope then closes. In the first,
  // the lone child a counts as the return element, so 4 is stored before the second Body raises
  // the error.
  EXPECT_EQ(ReadCatching(call, Envelope("<R><a>4</a></R></soap:Body><soap:Body>")),
            (Failure{"ESOAPDomConvertError", "Invalid SOAP response"}));
  EXPECT_EQ(call.credit, 4);
}

// A header entry stops the read only if it has an unprefixed attribute spelled exactly
// mustUnderstand whose value is "1" or "true". The case of "true" does not matter, but blanks do:
// " 1" does not count. The soap:mustUnderstand row shows that the prefixed form is passed over.
TEST(ReadResponse, HeaderEntryThatMustBeUnderstood) {
  struct Case {
    const char* entry;
    bool fails;
  };
  const Case cases[] = {
      {"<t:Session xmlns:t=\"urn:t\" mustUnderstand=\"1\"/>", true},
      {"<Session mustUnderstand=\"true\"/>", true},
      {"<Session mustUnderstand=\"TRUE\">x</Session>", true},
      {"<Session mustUnderstand=\"0\"/>", false},
      {"<Session mustUnderstand=\"false\"/>", false},
      {"<Session mustUnderstand=\" 1\"/>", false},
      {"<Session MustUnderstand=\"1\"/>", false},
      {"<Session soap:mustUnderstand=\"1\"/>", false},
      {"<Session/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Call call("RemainCreditByApiKey");
    const std::string body =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header>" +
        std::string(c.entry) + "</soap:Header><soap:Body><R><a>1</a></R></soap:Body></soap:Envelope>";
    // Catches the exception here instead of through ReadCatching, because the fault code, actor
    // and detail are needed as well as the message.
    try {
      call.Read(body);
      // Reached only when the read returned, so a row that should have failed is reported here.
      EXPECT_FALSE(c.fails);
      EXPECT_EQ(call.credit, 1);
    } catch (const ERemotableException& e) {
      EXPECT_TRUE(c.fails);
      // The message names the entry by its local name: t:Session appears as Session.
      EXPECT_STREQ(e.what(), "Soap header Session with attribute 'mustUnderstand' set to true was not handled");
      EXPECT_EQ(e.FaultCode(), u"MustUnderstand");
      EXPECT_EQ(e.FaultActor(), u"");
      EXPECT_EQ(e.FaultDetail(), u"");
      // The header is handled before the body, so the refused answer has stored nothing.
      EXPECT_EQ(call.credit, -7);
    }
  }
}

// The children of the return element are the items, whatever their names, and their number alone
// sets the length: an arrayType of int[5] with one child gives one item. Unlike a plain result, an
// item may be wrapped in CDATA, but it must hold exactly one text node.
TEST(ReadResponse, IntegerArrays) {
  struct Case {
    const char* name;
    const char* result;  // content of the response element
    // {99} is the starting value of Call::ints and stands for an array that was not replaced. In
    // the "empty item" row the first item 1 is valid, yet {99} remains, so the array is stored
    // only once all items have been read.
    ArrayOfInt items;
    std::optional<Failure> failure;
  };
  // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits, so the last
  // row proves that the range is checked.
  const Case cases[] = {
      {"three children of any names",
       "<GetStatusByApikeyResult><int>1</int><x> 2 </x><long>\n-3\n</long></GetStatusByApikeyResult>",
       {1, 2, -3}, std::nullopt},
      {"empty array", "<GetStatusByApikeyResult/>", {}, std::nullopt},
      {"text without child elements is an empty array", "<GetStatusByApikeyResult>5</GetStatusByApikeyResult>",
       {}, std::nullopt},
      {"arrayType does not change the length",
       "<GetStatusByApikeyResult arrayType=\"xsd:int[5]\"><int>1</int></GetStatusByApikeyResult>", {1},
       std::nullopt},
      {"item in cdata", "<GetStatusByApikeyResult><int><![CDATA[ 7 ]]></int></GetStatusByApikeyResult>", {7},
       std::nullopt},
      {"item holding an element",
       "<GetStatusByApikeyResult><int><v>1</v></int></GetStatusByApikeyResult>", {99},
       Failure{"EXMLDocError", "Element does not contain a single text node"}},
      {"item holding text and a comment",
       "<GetStatusByApikeyResult><int>1<!--c--></int></GetStatusByApikeyResult>", {99},
       Failure{"EXMLDocError", "Element does not contain a single text node"}},
      {"empty item", "<GetStatusByApikeyResult><int>1</int><int/></GetStatusByApikeyResult>", {99},
       Convert("")},
      {"item beyond 32 bits", "<GetStatusByApikeyResult><int>4294967296</int></GetStatusByApikeyResult>",
       {99}, Convert("4294967296")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("GetStatusByApikey");
    EXPECT_EQ(ReadCatching(call, Envelope("<R>" + std::string(c.result) + "<status>0</status></R>")),
              c.failure);
    EXPECT_EQ(call.ints, c.items);
  }
}

// INT64_MAX does not fit a 32-bit item, so this fails if the long array is ever read by the rule
// for int arrays.
TEST(ReadResponse, LongArrayOfSendResult) {
  Call call("SendSimpleByApikey");
  call.Read(Envelope("<R><SendSimpleByApikeyResult><long>9223372036854775807</long><long>-1</long>"
                     "</SendSimpleByApikeyResult><status>1</status><statusmessage>done</statusmessage></R>"));
  EXPECT_EQ(call.longs, (ArrayOfLong{INT64_MAX, -1}));
  EXPECT_EQ(call.status, 1);
  EXPECT_EQ(call.statusmessage, u"done");
}

// Record fields are found by exact, case-sensitive name in any order, and the first of a repeated
// field counts. Missing fields stay zero or empty, and unknown children are ignored.
TEST(ReadResponse, ApiReceiveRecords) {
  struct Case {
    const char* name;
    const char* records;
    // Given in the order messageid, message, sender, receptor, date. Used only if the row expects
    // no failure; a failing row is compared with Untouched() instead.
    ArrayOfApiReceive expected;
    std::optional<Failure> failure;
  };
  // Numbers inside a record follow a stricter rule than a plain result: " 7" reads as 7, but "7 "
  // fails, as only leading blanks are accepted. Text fields keep nested tags and CDATA markers as
  // characters, while an entity such as &lt; between plain text is decoded.
  const Case cases[] = {
      {"full record, fields in any order",
       "<ApiReceive><date>1700000000</date><receptor>3000</receptor><sender>0912</sender>"
       "<message>\xD8\xB3 &lt;</message><messageid>12</messageid></ApiReceive>",
       {{12, u"\u0633 <", u"0912", u"3000", 1700000000}}, std::nullopt},
      {"leading space allowed, fields missing stay zero",
       "<ApiReceive><messageid> 7</messageid></ApiReceive><ApiReceive/>", {{7, u"", u"", u"", 0}, {}},
       std::nullopt},
      {"trailing space fails", "<ApiReceive><messageid>7 </messageid></ApiReceive>",
       {{99, u"", u"", u"", 0}}, Convert("7 ")},
      {"names compared exactly, unknown children ignored",
       "<r><Message>no</Message><MessageId>1</MessageId><extra>x</extra><sender> s </sender></r>",
       {{0, u"", u" s ", u"", 0}}, std::nullopt},
      {"first of a repeated field taken",
       "<r><messageid>1</messageid><messageid>2</messageid><message>a</message><message>b</message></r>",
       {{1, u"a", u"", u"", 0}}, std::nullopt},
      {"text fields take node text",
       "<r><message>x<b>y</b></message><receptor><![CDATA[z]]></receptor></r>",
       {{0, u"x<b>y</b>", u"", u"<![CDATA[z]]>", 0}}, std::nullopt},
      {"nil record reads as an empty record",
       "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>", {{}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("ReceiveByApikey");
    EXPECT_EQ(ReadCatching(call, Envelope("<R><ReceiveByApikeyResult>" + std::string(c.records) +
                                          "</ReceiveByApikeyResult><status>0</status></R>")),
              c.failure);
    // One bad field leaves the whole previous array in place, not a partly filled one.
    EXPECT_EQ(call.records, c.failure ? ArrayOfApiReceive{Untouched()} : c.expected);
  }
}

// An href of "#x" is looked up first among the children of the response element, then among those
// of the body. Nothing deeper is searched. When no id matches, the referring element is read as if
// it had no href.
TEST(ReadResponse, HrefReferencesResolveNearestFirst) {
  struct Case {
    const char* name;
    std::string body;
    ArrayOfInt items;
    int32_t status;
  };
  // In "nearest first" the id x exists in R with 1 and in the body with 2, and 1 is taken. In the
  // last row the id sits one level too deep, inside w, so the item falls back to its own text 9.
  // Status stays 99 in both rows because no status element is sent.
  const Case cases[] = {
      {"array and status in the response element",
       Envelope("<R><GetStatusByApikeyResult href=\"#a\"/><status href=\"#s\"/><v id=\"a\"><i>4</i></v>"
                "<v id=\"s\">5</v></R>"),
       {4}, 5},
      {"items and a body-level value",
       Envelope("<R><GetStatusByApikeyResult><i href=\"#one\"/><i>2</i></GetStatusByApikeyResult>"
                "<status href=\"#s\"/></R><multiRef id=\"one\">1</multiRef><multiRef id=\"s\">3</multiRef>"),
       {1, 2}, 3},
      {"nearest first",
       Envelope("<R><GetStatusByApikeyResult><i href=\"#x\"/></GetStatusByApikeyResult><m id=\"x\">1</m></R>"
                "<m id=\"x\">2</m>"),
       {1}, 99},
      {"unresolved href reads the element itself",
       Envelope("<R><GetStatusByApikeyResult href=\"#none\"><i>8</i></GetStatusByApikeyResult>"
                "<status href=\"\">6</status></R>"),
       {8}, 6},
      {"no search below the children of each level",
       Envelope("<R><GetStatusByApikeyResult><i href=\"#deep\">9</i></GetStatusByApikeyResult>"
                "<w><m id=\"deep\">1</m></w></R>"),
       {9}, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("GetStatusByApikey");
    EXPECT_EQ(ReadCatching(call, c.body), std::nullopt);
    EXPECT_EQ(call.ints, c.items);
    EXPECT_EQ(call.status, c.status);
  }
}

// Many references among many referenced elements: each item finds its own,
// the first of two alike ids and the nearest level winning.
TEST(ReadResponse, ManyHrefsEachFindTheirOwnElement) {
  // Finding each item's target by scanning the referenced elements from the front would take about
  // 12.5 million id comparisons (1 + 2 + ... + 5000), so the lookup cost shows in the running
  // time.
  constexpr int kItems = 5000;
  std::string items, values, later;
  ArrayOfInt expected;
  for (int i = 0; i < kItems; ++i) {
    // Items refer to the values in reverse order, so pairing them by position would give wrong
    // numbers: item 0 points to v4999 and expects 34993.
    const int target = kItems - 1 - i;
    items += "<i href=\"#v" + std::to_string(target) + "\"/>";
    values += "<multiRef id=\"v" + std::to_string(i) + "\">" + std::to_string(i * 7) + "</multiRef>";
    // Repeats every id after the real values; a -1 in the result would mean that the later
    // duplicate had won.
    later += "<multiRef id=\"v" + std::to_string(i) + "\">-1</multiRef>";
    // v0 is also held by the response element itself, the nearest level.
    expected.push_back(target == 0 ? 5 : target * 7);
  }
  Call call("GetStatusByApikey");
  call.Read(Envelope("<R><GetStatusByApikeyResult>" + items + "</GetStatusByApikeyResult><status href=\"#v1\"/>"
                     "<n id=\"v0\">5</n></R>" + values + later));
  EXPECT_EQ(call.ints, expected);
  EXPECT_EQ(call.status, 7);
}

// An item whose reference finds nothing is read from its own content, and
// fails as an item without a reference would; a found target wins over
// content that is no number.
TEST(ReadResponse, ItemsWhoseReferenceFindsNothingAreTheirOwnContent) {
  struct Case {
    const char* name;
    std::string items;
    ArrayOfInt expected;
    std::optional<Failure> failure;
  };
  const Case cases[] = {
      {"own number", "<i href=\"#none\"> 4</i><i>5</i>", {4, 5}, std::nullopt},
      {"found target over empty content", "<i href=\"#t\"/><i href=\"#t\">x</i>", {3, 3}, std::nullopt},
      {"empty", "<i>1</i><i href=\"#none\"/>", {99}, Convert("")},
      {"not a number", "<i href=\"#none\">x</i>", {99}, Convert("x")},
      {"beyond 32 bits", "<i href=\"#none\">4294967296</i>", {99}, Convert("4294967296")},
      {"an element inside", "<i href=\"#none\"><v>1</v></i>", {99},
       Failure{"EXMLDocError", "Element does not contain a single text node"}},
      {"text and cdata", "<i href=\"#none\">1<![CDATA[2]]></i>", {99},
       Failure{"EXMLDocError", "Element does not contain a single text node"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("GetStatusByApikey");
    EXPECT_EQ(ReadCatching(call, Envelope("<R><GetStatusByApikeyResult>" + c.items +
                                          "</GetStatusByApikeyResult><status>0</status></R><m id=\"t\">3</m>")),
              c.failure);
    EXPECT_EQ(call.ints, c.expected);
  }
}

// References are followed at each step: the item leads to r1, whose messageid leads on to m with
// 77. Both targets are children of the body, so an element reached through an href has its own
// hrefs resolved against the same levels.
TEST(ReadResponse, HrefInsideRecords) {
  Call call("ReceiveByApikey");
  call.Read(Envelope("<R><ReceiveByApikeyResult><item href=\"#r1\"/></ReceiveByApikeyResult>"
                     "<status>0</status></R><ApiReceive id=\"r1\"><messageid href=\"#m\"/>"
                     "<sender>s</sender></ApiReceive><long id=\"m\">77</long>"));
  EXPECT_EQ(call.records, (ArrayOfApiReceive{{77, u"", u"s", u"", 0}}));
}

// A Fault that is the first child of the body ends the read at once. The R after it would store
// the credit 1 if reading went on.
TEST(ReadResponse, FaultIsRaisedBeforeAnythingIsStored) {
  Call call("RemainCreditByApiKey");
  try {
    call.Read(Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Invalid key"
                       "</faultstring></soap:Fault><R><a>1</a></R>"));
    // Makes the test fail if the read returns, since the checks in the handler would then be
    // skipped unnoticed.
    FAIL() << "no error";
  } catch (const ERemotableException& e) {
    EXPECT_STREQ(e.what(), "Invalid key");
    // The fault code is kept as written, including its prefix.
    EXPECT_EQ(e.FaultCode(), u"soap:Server");
  }
  EXPECT_EQ(call.credit, -7);
  EXPECT_EQ(call.status, 99);
}

}  // namespace
}  // namespace tolumbra
