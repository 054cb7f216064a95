/*
 * Pins down, byte for byte, what the tool writes: results as lines or as JSON, errors with their
 * exit status, and the help text. Two kinds of rewriting run through the tests: control characters
 * and invalid bytes are made printable, and secrets are replaced by asterisks. They are tested
 * separately first and then together in the error report, which masks a message and escapes it for
 * the terminal or for JSON. Each test builds its own streams and mask, so none depends on another.
 */
#include <cstring>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/call_arguments.h"
#include "cli/command_line.h"
#include "cli/error_report.h"
#include "cli/help_text.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "cli/result_output.h"
#include "cli/secret_mask.h"
#include "cli/usage_error.h"
#include "platform/exception.h"

namespace tolumbra::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The text is UTF-16, as a status message arrives, and the expected JSON is UTF-8 with its
// surrounding quotes.
struct JsonCase {
  std::u16string text;
  std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.json; }

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

// Result and status stay at zero, so the status message is the one thing that varies. The typed
// zero makes the result a plain 64-bit number.
TEST_P(JsonStrings, EscapeQuotesBackslashesAndControlsAndKeepOtherCharacters) {
  std::ostringstream out;
  WriteJson(out, {int64_t{0}, 0, GetParam().text});
  EXPECT_EQ(out.str(), "{\"result\":0,\"status\":0,\"statusmessage\":" + GetParam().json + "}\n");
}

// The zero character is built by count, as a literal would be read as empty. U+007F stays raw,
// since JSON demands escapes for the controls below U+0020. A proper surrogate pair becomes four
// UTF-8 bytes, while a lone high or low half becomes U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStrings,
    ::testing::Values(JsonCase{u"", "\"\""}, JsonCase{u"say \"hi\"", "\"say \\\"hi\\\"\""},
                      JsonCase{u"a\\b", "\"a\\\\b\""}, JsonCase{u"/", "\"/\""},
                      JsonCase{u"\r\n\t\b\f\x01\x1f\x7f", "\"\\r\\n\\t\\b\\f\\u0001\\u001f\x7f\""},
                      JsonCase{std::u16string(1, u'\0'), "\"\\u0000\""},
                      JsonCase{u"ارسال شد", "\"ارسال شد\""},
                      JsonCase{u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
                      JsonCase{std::u16string(1, char16_t(0xD83D)) + u"x", "\"\xEF\xBF\xBDx\""},
                      JsonCase{std::u16string(1, char16_t(0xDE00)), "\"\xEF\xBF\xBD\""}));

// Text that is not UTF-8 never costs the whole line: a message's bytes
// become U+FFFD, a journal's text keeps them as \xHH, wide text loses only
// an unpaired surrogate.
TEST(JsonLines, TextThatIsNotUtf8IsReplacedOrMadePrintable) {
  std::ostringstream out;
  // The C3 at the end opens a sequence that never finishes and gives one replacement character.
  // JsonJournalText turns the byte FF into the four characters \xFF, whose backslash JSON then
  // doubles. The expected text also relies on members being written in the order given here, not
  // sorted.
  WriteJsonLine(out, Json{{"message", JsonMessage("x\xFFy\xC3")},
                          {"journal", JsonJournalText("x\xFFy")},
                          {"valid", JsonJournalText("\xC3\xA9")},
                          {"wide", JsonText(u"a\xD800")}});
  EXPECT_EQ(out.str(),
            "{\"message\":\"x\xEF\xBF\xBDy\xEF\xBF\xBD\",\"journal\":\"x\\\\xFFy\","
            "\"valid\":\"\xC3\xA9\",\"wide\":\"a\xEF\xBF\xBD\"}\n");
}

// The name becomes part of the test's name, so it must be unique within the table and hold no
// blanks or punctuation.
struct OutputCase {
  std::string name;
  CallOutcome outcome;
  std::string lines;
  std::string json;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class Output : public ::testing::TestWithParam<OutputCase> {};

// Both writers get the same outcome, so each case shows side by side where the two forms differ.
TEST_P(Output, PrintsResultThenStatusAsLinesOrOneJsonObject) {
  std::ostringstream lines, json;
  WriteLines(lines, GetParam().outcome);
  WriteJson(json, GetParam().outcome);
  EXPECT_EQ(lines.str(), GetParam().lines);
  EXPECT_EQ(json.str(), GetParam().json);
}

// 9007199254740993 is 2^53 + 1, which a double would round to ...992, so these cases catch a
// detour through floating point. An empty message still leaves the blank after the status, and an
// empty list prints no result lines but [] in JSON. A received message is one tab-separated line,
// with breaks inside its text escaped. U+009B is escaped in lines and kept in JSON, where the
// expected digit 2 is spelled \x32 because the hex escape before it would swallow a plain one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Output,
    ::testing::Values(
        OutputCase{"CreditBeyondDoublePrecision",
                   {int64_t{9007199254740993}, 0, u"OK"},
                   "9007199254740993\n0 OK\n",
                   "{\"result\":9007199254740993,\"status\":0,\"statusmessage\":\"OK\"}\n"},
        OutputCase{"SmallestLong", {INT64_MIN, -1, u""},
                   "-9223372036854775808\n-1 \n",
                   "{\"result\":-9223372036854775808,\"status\":-1,\"statusmessage\":\"\"}\n"},
        OutputCase{"MessageIds",
                   {ArrayOfLong{9223372036854775807, 1}, 200, u"ارسال شد"},
                   "9223372036854775807\n1\n200 ارسال شد\n",
                   "{\"result\":[9223372036854775807,1],\"status\":200,"
                   "\"statusmessage\":\"ارسال شد\"}\n"},
        OutputCase{"EmptyStatusList", {ArrayOfInt{}, 5, u"none"}, "5 none\n",
                   "{\"result\":[],\"status\":5,\"statusmessage\":\"none\"}\n"},
        OutputCase{"Statuses", {ArrayOfInt{-1, 10}, 0, u"a\"b"}, "-1\n10\n0 a\"b\n",
                   "{\"result\":[-1,10],\"status\":0,\"statusmessage\":\"a\\\"b\"}\n"},
        OutputCase{"Received",
                   {ArrayOfApiReceive{{7, u"سلام\n", u"0912", u"3000", 1700000000},
                                      {9007199254740993, u"", u"", u"", 0}},
                    0, u"ok"},
                   "7\tسلام\\n\t0912\t3000\t1700000000\t2023-11-14T22:13:20Z\n"
                   "9007199254740993\t\t\t\t0\t1970-01-01T00:00:00Z\n0 ok\n",
                   "{\"result\":[{\"messageid\":7,\"message\":\"سلام\\n\",\"sender\":\"0912\","
                   "\"receptor\":\"3000\",\"date\":1700000000},{\"messageid\":9007199254740993,"
                   "\"message\":\"\",\"sender\":\"\",\"receptor\":\"\",\"date\":0}],"
                   "\"status\":0,\"statusmessage\":\"ok\"}\n"},
        // A hostile answer must not retitle the terminal or forge a line.
        OutputCase{"ControlCharacters",
                   {ArrayOfApiReceive{{1, u"\x1B]0;owned\a\tx\r", u"\u009B2J", u"a\\b", -1}},
                    7, u"fine\n8 forged"},
                   "1\t\\x1B]0;owned\\x07\\tx\\r\t\\u009B2J\ta\\b\t-1\t1969-12-31T23:59:59Z\n"
                   "7 fine\\n8 forged\n",
                   "{\"result\":[{\"messageid\":1,\"message\":\"\\u001b]0;owned\\u0007\\tx\\r\","
                   "\"sender\":\"\xC2\x9B\x32J\",\"receptor\":\"a\\\\b\",\"date\":-1}],"
                   "\"status\":7,\"statusmessage\":\"fine\\n8 forged\"}\n"}),
    [](const auto& info) { return info.param.name; });

// Large arrays are written element by element; the line must stay the one
// nlohmann-json writes for the whole document at once.
TEST(Output, LargeArraysAreTheWholeDocumentByteForByte) {
  // The result is compared with a document built whole in memory, for each of the three array
  // types.
  ArrayOfInt statuses;
  ArrayOfLong ids;
  ArrayOfApiReceive received;
  for (int i = 0; i < 100000; ++i) {
    // Every seventh number is negative, for instance -7 and -14, so signs are mixed in among the
    // separators.
    statuses.push_back(i % 7 == 0 ? -i : i);
    // Counts down from the largest 64-bit value, where a double could not tell neighbours apart.
    ids.push_back(INT64_MAX - i);
  }
  // The messages have quotes, a line break and 0 to 49 Persian letters. The receptor cycles
  // through the lone surrogates D800, D801 and D802, so replacement is exercised inside an array
  // as well.
  for (int i = 0; i < 2000; ++i)
    received.push_back({i, u"\"x\"\n" + std::u16string(i % 50, u'\u0633'), u"0912",
                        std::u16string(1, char16_t(0xD800 + i % 3)), int64_t{1700000000} + i});
  // Here the array is converted at once and dumped as part of the document, which is the reference
  // the piecewise writer has to match.
  const Json whole = {{"result", Json(statuses)}, {"status", 0}, {"statusmessage", "ok"}};
  // Called on the spot, so that the array can be filled in a loop and the finished document still
  // be const.
  const auto receivedJson = [&] {
    Json items = Json::array();
    for (const auto& r : received)
      items.push_back({{"messageid", r.messageid}, {"message", JsonText(r.message_)},
                       {"sender", JsonText(r.sender)}, {"receptor", JsonText(r.receptor)},
                       {"date", r.date}});
    return Json{{"result", items}, {"status", -3}, {"statusmessage", JsonText(u"\u0628\t")}};
  }();
  const Json wholeIds = {{"result", Json(ids)}, {"status", 1}, {"statusmessage", ""}};

  std::ostringstream out, outIds, outReceived;
  WriteJson(out, {statuses, 0, u"ok"});
  WriteJson(outIds, {ids, 1, u""});
  WriteJson(outReceived, {received, -3, u"\u0628\t"});
  // dump() writes no indentation and no line end, so the break that WriteJson adds is appended
  // here.
  EXPECT_EQ(out.str(), whole.dump() + "\n");
  EXPECT_EQ(outIds.str(), wholeIds.dump() + "\n");
  EXPECT_EQ(outReceived.str(), receivedJson.dump() + "\n");
}

// 951782400 is the leap day of 2000, a century year that has one because it divides by 400.
// Seconds too far out for a calendar date give an empty string and must not wrap round to a wrong
// date.
TEST(Output, DatesBeyondTheCalendarHaveNoIsoForm) {
  EXPECT_EQ(UtcIsoDate(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(UtcIsoDate(INT64_MAX), "");
  EXPECT_EQ(UtcIsoDate(INT64_MIN), "");
}

// Validity is expected separately from the printed form, because text can need escapes and still
// be valid UTF-8, as the control characters show.
struct PrintableCase {
  std::string text, printed;
  bool validUtf8;
};

TEST(PrintableText, EscapesControlsAndInvalidBytesAndKeepsEverythingElse) {
  // The length 3 is given because the literal would otherwise end at its zero byte. In "\xFF\xC3("
  // the C3 announces a second byte that "(" cannot be, so C3 is escaped alone and the bracket is
  // kept. A backslash in the text is not doubled, so the printed form is meant for reading and
  // cannot be turned back into the original bytes.
  const PrintableCase cases[] = {
      {"plain \\ text", "plain \\ text", true},
      {"\x1B[31m\x7F\x01", "\\x1B[31m\\x7F\\x01", true},
      {"\t\n\r", "\\t\\n\\r", true},
      {std::string("a\0b", 3), "a\\x00b", true},
      {"\xC2\x85\xC2\x9F\xC2\xA0", "\\u0085\\u009F\xC2\xA0", true},  // C1 escaped, NBSP kept
      {"سلام \xF0\x9F\x98\x80", "سلام \xF0\x9F\x98\x80", true},
      {"\xFF\xC3(", "\\xFF\\xC3(", false},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", false},  // a surrogate
      {"\xC0\xAF", "\\xC0\\xAF", false},              // overlong "/"
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", false},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.printed) << c.printed;
    EXPECT_EQ(IsValidUtf8(c.text), c.validUtf8) << c.printed;
  }
}

// The secrets are added in the order listed, and the document then passes through ApplyToDocument
// once.
struct MaskCase {
  std::string name;
  std::vector<std::string> secrets;
  std::string document;
  std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class Masking : public ::testing::TestWithParam<MaskCase> {};

// Many cases add no secret at all: the contents of apikey and password elements are hidden by
// element name alone.
TEST_P(Masking, HidesSecretsAndSecretElementsInDocuments) {
  SecretMask mask;
  for (const auto& s : GetParam().secrets) mask.Add(s);
  EXPECT_EQ(mask.ApplyToDocument(GetParam().document), GetParam().masked);
}

// The name must match in full, so "apikeys" is left as it is, while a prefix as in "x:apikey"
// makes no difference. Empty elements get no asterisks. "abcd" is added before "xabcdy", yet the
// longer one has to win, or its outer letters would remain as x********y. The one-letter secret
// "K" is hidden in its element but must not break up "OK". An element without its end tag stays
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Masking,
    ::testing::Values(
        MaskCase{"ElementContent", {},
                 "<a><apikey>k</apikey><userName>u</userName><password>p&amp;q</password></a>",
                 "<a><apikey>********</apikey><userName>u</userName>"
                 "<password>********</password></a>"},
        MaskCase{"PrefixedAndAttributedElements", {},
                 "<x:apikey a=\"1\">k</x:apikey><apikeys>k</apikeys>",
                 "<x:apikey a=\"1\">********</x:apikey><apikeys>k</apikeys>"},
        MaskCase{"EmptyAndSelfClosing", {}, "<apikey/><apikey></apikey>",
                 "<apikey/><apikey></apikey>"},
        MaskCase{"EscapedValueElsewhere", {"a<b&c"},
                 "<statusmessage>key a&lt;b&amp;c refused</statusmessage>",
                 "<statusmessage>key ******** refused</statusmessage>"},
        MaskCase{"RawValueElsewhere", {"s3cret"}, "s3cret and s3crets",
                 "******** and ********s"},
        MaskCase{"QuotedInAttribute", {"a\"bc"}, "<e v=\"a&quot;bc\"/>", "<e v=\"********\"/>"},
        // Writers escape the two quotes, ">" and carriage returns each their own way.
        MaskCase{"BothQuotesEscapedDifferently", {"a\"b'c"},
                 "<e v=\"a&quot;b'c\"/><s>a\"b&apos;c</s><s>a&#34;b&#39;c</s>",
                 "<e v=\"********\"/><s>********</s><s>********</s>"},
        MaskCase{"GreaterAndCarriageReturn", {"k>\rey"}, "<s>k>&#xD;ey k&gt;&#13;ey k>\rey</s>",
                 "<s>******** ******** ********</s>"},
        MaskCase{"LongerSecretContainingShorter", {"abcd", "xabcdy"}, "xabcdy abcd",
                 "******** ********"},
        MaskCase{"ShortSecretOnlyInItsElement", {"K"}, "<apikey>K</apikey><s>OK</s>",
                 "<apikey>********</apikey><s>OK</s>"},
        MaskCase{"Unterminated", {}, "<apikey>k", "<apikey>k"}),
    [](const auto& info) { return info.param.name; });

// A service may echo a secret in any way XML can write it. A well-formed
// document is read, so the decoded text is what is compared and masked.
TEST(Masking, FindsTheSecretsOfAWellFormedDocumentInEveryXmlForm) {
  // One mask serves every case. Its secrets are a plain one, one with the markup characters "<"
  // and "&", and one outside ASCII, so each way of writing a character has something to hide.
  SecretMask mask;
  mask.Add("abcd-1234");
  mask.Add("p<w&d9");
  mask.Add("\xDA\xA9\xD9\x84\xDB\x8C\xD8\xAF-77");  // Persian "key" (U+06A9 U+0644 U+06CC U+062F) and -77
  struct Case {
    const char* form;
    std::string document;
    std::string masked;
  };
  // A well-formed document is written out again, so the expected text can differ from the input
  // away from the secret too: w='x' returns with double quotes, the declaration gains its
  // encoding, and a masked CDATA section becomes plain text. References decode to the same
  // letters, as &#97; and &#x61; both give "a". Inside a secret element nested tags are kept and
  // their text is replaced, as the <b> shows.
  const Case cases[] = {
      {"as written", "<s>bad key abcd-1234</s>", "<s>bad key ********</s>"},
      {"entities", "<s>p&lt;w&amp;d9</s>", "<s>********</s>"},
      {"decimal references", "<s>&#97;&#98;&#99;&#100;&#45;&#49;&#50;&#51;&#52;</s>", "<s>********</s>"},
      {"hexadecimal references", "<s>&#x61;bcd&#x2D;&#x0031;234</s>", "<s>********</s>"},
      {"references for the markup characters", "<s>p&#60;w&#x26;d9 was refused</s>", "<s>******** was refused</s>"},
      {"CDATA", "<s><![CDATA[abcd-1234]]></s>", "<s>********</s>"},
      {"CDATA holding the markup characters raw", "<s><![CDATA[p<w&d9]]></s>", "<s>********</s>"},
      {"split over all of them", "<s>key ab<![CDATA[cd]]>&#45;12&#x33;4!</s>", "<s>key ********!</s>"},
      {"split across two CDATA sections", "<s><![CDATA[abc]]><![CDATA[d-1234]]></s>", "<s>********</s>"},
      {"non-ASCII by reference", "<s>&#1705;\xD9\x84&#x6CC;\xD8\xAF-77</s>", "<s>********</s>"},
      {"in an attribute", "<e v=\"&#97;bcd-1234\" w='x'/>", "<e v=\"********\" w=\"x\"/>"},
      {"in an attribute with CDATA-like text", "<e v=\"&lt;![CDATA[abcd-1234]]&gt;\"/>",
       "<e v=\"&lt;![CDATA[********]]&gt;\"/>"},
      {"in a comment", "<a><!-- abcd-1234 --></a>", "<a><!-- ******** --></a>"},
      {"in a processing instruction", "<a><?note abcd-1234?></a>", "<a><?note ********?></a>"},
      {"an attribute named apikey", "<e apikey=\"anything\" password='x' other=\"kept\"/>",
       "<e apikey=\"********\" password=\"********\" other=\"kept\"/>"},
      {"secret elements, any content", "<a><apikey><![CDATA[zz]]>&#65;</apikey><p:password xmlns:p=\"urn:p\">"
       "<b>nested</b></p:password></a>",
       "<a><apikey>********</apikey><p:password xmlns:p=\"urn:p\"><b>********</b></p:password></a>"},
      {"declaration and layout kept", "<?xml version=\"1.0\"?>\n<a>\n  <s>abcd-1234</s>\n</a>\n",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <s>********</s>\n</a>\n"},
      {"nothing to mask", "<a x=\"1\"><b>text &amp; more</b></a>", "<a x=\"1\"><b>text &amp; more</b></a>"},
      // Not well formed: the textual scan finds what a writer makes.
      {"not well formed", "<a><s>abcd-1234 p&lt;w&amp;d9</a>", "<a><s>******** ********</a>"},
      {"not well formed, secret element", "<a><apikey>k</apikey>", "<a><apikey>********</apikey>"},
      {"not well formed, split by CDATA", "<a><s>ab<![CDATA[cd]]>-1234 <![CDATA[p<w]]>&amp;d9",
       "<a><s>******** <![CDATA[p<w]]>&amp;d9"},  // a mix of raw and escaped is no writer's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(mask.ApplyToDocument(c.document), c.masked);
  }
}

// Messages may quote markup as libxml2 writes it, CDATA sections kept.
TEST(Masking, FindsASecretThatCDataMarkersSplitInAText) {
  // This goes through Apply, which takes any text, where ApplyToDocument expects a document.
  SecretMask mask;
  mask.Add("abcd-1234");
  mask.Add("xy&z");
  struct Case {
    std::string text, masked;
  };
  // Markers between the first and last character of a secret disappear with it, while those
  // outside stay. In "xy&amp;<![CDATA[z]]>" the match runs from x to z, so the opening marker goes
  // and "]]>" remains. Other text in between breaks the match, as " and " does after "abcd". The
  // sixth case holds two secrets back to back, each with a marker inside, and so gives sixteen
  // asterisks.
  const Case cases[] = {
      {"received \"<a>ab<![CDATA[cd-12]]>34</a>\"", "received \"<a>********</a>\""},
      {"<a><![CDATA[ab]]><![CDATA[cd-1234]]></a>", "<a><![CDATA[********]]></a>"},
      {"x<![CDATA[y&]]>z and abcd-1234", "******** and ********"},
      {"xy&amp;<![CDATA[z]]>", "********]]>"},
      {"<![CDATA[abcd]]> and -1234, apart", "<![CDATA[abcd]]> and -1234, apart"},
      {"a]]>bcd-1234abcd<![CDATA[-1234", "****************"},
      {"no markers, no secret", "no markers, no secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mask.Apply(c.text), c.masked);
  }
}

// Checks the three results of ReportError for each exception: the returned exit status, the text
// for people and the optional JSON line.
TEST(ErrorReport, MapsErrorKindsToExitStatusAndMasksAndEscapesMessages) {
  SecretMask mask;
  mask.Add("K3Y0");
  mask.AddAddress("http://alice:pw@h/");
  // An exception_ptr lets exceptions of unrelated classes share one table and keeps the class of
  // each, on which the expected status and JSON depend.
  struct Case {
    std::exception_ptr error;
    int status;
    std::string printed;
    std::string json;  // with --json; empty: nothing on standard output
  };
  // An abort prints nothing at all, and usage errors write no JSON even when it is asked for.
  // "httpstatus" appears where the exception was given a code, and "faultactor" where there is an
  // actor, but "faultcode" is there for a remote fault even when empty. A std::runtime_error goes
  // out under the name "Exception". The stray byte 9B is shown as \x9B on the terminal and as
  // U+FFFD in JSON.
  const Case cases[] = {
      {std::make_exception_ptr(EAbort()), kExitAborted, "", ""},
      {std::make_exception_ptr(ESOAPHTTPException("Not Found (404) - 'http://alice:pw@h/'", 404)),
       kExitCallFailed, "tolumbra: Not Found (404) - 'http://********@h/'\n",
       "{\"error\":\"ESOAPHTTPException\",\"message\":\"Not Found (404) - "
       "'http://********@h/'\",\"httpstatus\":404}\n"},
      {std::make_exception_ptr(ESOAPHTTPException("refused - URL:x - SOAPAction:\"a\"")),
       kExitCallFailed, "tolumbra: refused - URL:x - SOAPAction:\"a\"\n",
       "{\"error\":\"ESOAPHTTPException\",\"message\":\"refused - URL:x - "
       "SOAPAction:\\\"a\\\"\"}\n"},
      {std::make_exception_ptr(ERemotableException("bad key K3Y0\x1B]0;t\a")), kExitCallFailed,
       "tolumbra: bad key ********\\x1B]0;t\\x07\n",
       "{\"error\":\"ERemotableException\",\"message\":\"bad key ********\\u001b]0;t\\u0007\","
       "\"faultcode\":\"\"}\n"},
      // A fault's code and actor beside its message, the actor masked like it.
      {std::make_exception_ptr(ERemotableException("denied", u"soap:Client",
                                                   u"http://alice:pw@h/\u00E9K3Y0")),
       kExitCallFailed, "tolumbra: denied\n",
       "{\"error\":\"ERemotableException\",\"message\":\"denied\",\"faultcode\":\"soap:Client\","
       "\"faultactor\":\"http://********@h/\xC3\xA9********\"}\n"},
      {std::make_exception_ptr(ERemotableException("", u"MustUnderstand\n")), kExitCallFailed,
       "tolumbra: \n",
       "{\"error\":\"ERemotableException\",\"message\":\"\",\"faultcode\":\"MustUnderstand\\n\"}\n"},
      {std::make_exception_ptr(EDOMParseError("line 1: <a>\n\x9B")), kExitCallFailed,
       "tolumbra: line 1: <a>\\n\\x9B\n",
       "{\"error\":\"EDOMParseError\",\"message\":\"line 1: <a>\\n\xEF\xBF\xBD\"}\n"},
      {std::make_exception_ptr(ESOAPDomConvertError("no body")), kExitCallFailed, "tolumbra: no body\n",
       "{\"error\":\"ESOAPDomConvertError\",\"message\":\"no body\"}\n"},
      {std::make_exception_ptr(EXMLDocError("not text")), kExitCallFailed, "tolumbra: not text\n",
       "{\"error\":\"EXMLDocError\",\"message\":\"not text\"}\n"},
      {std::make_exception_ptr(EConvertError("'x' is not a valid integer value")), kExitCallFailed,
       "tolumbra: 'x' is not a valid integer value\n",
       "{\"error\":\"EConvertError\",\"message\":\"'x' is not a valid integer value\"}\n"},
      {std::make_exception_ptr(UsageError("no operation given")), kExitUsage,
       "tolumbra: no operation given\nTry 'tolumbra --help' for more information.\n", ""},
      {std::make_exception_ptr(std::runtime_error("other")), kExitCallFailed,
       "tolumbra: other\n", "{\"error\":\"Exception\",\"message\":\"other\"}\n"},
      {std::make_exception_ptr(UsageError("campaign needs a JOURNAL file", true)), kExitUsage,
       "tolumbra: campaign needs a JOURNAL file\nTry 'tolumbra campaign --help' for more information.\n",
       ""},
      // The kind decides, not the text: a journal's failure that reads like a
      // usage error or an abort is a failed call.
      {std::make_exception_ptr(Exception("Journal j.db: Operation aborted", ErrorKind::kDatabase, "j.db")),
       kExitCallFailed, "tolumbra: Journal j.db: Operation aborted\n",
       "{\"error\":\"Exception\",\"message\":\"Journal j.db: Operation aborted\"}\n"},
      {std::make_exception_ptr([] {
         // Built in a lambda because the address is set by a call on an existing object. It must
         // not add a member to the JSON.
         ESOAPHTTPException e("Couldn't connect to server - URL:http://127.0.0.1:1/");
         e.SetNoConnectionTo("http://127.0.0.1:1/");
         return e;
       }()),
       kExitCallFailed, "tolumbra: Couldn't connect to server - URL:http://127.0.0.1:1/\n",
       "{\"error\":\"ESOAPHTTPException\",\"message\":\"Couldn't connect to server - "
       "URL:http://127.0.0.1:1/\"}\n"},
  };
  for (const auto& c : cases) {
    // Each error is reported twice, because the text on the error stream has to be the same with
    // and without JSON.
    for (bool json : {false, true}) {
      std::ostringstream err, out;
      try {
        // Rethrown and caught by its base class, so ReportError has to tell the kinds apart by the
        // object's real type.
        std::rethrow_exception(c.error);
      } catch (const std::exception& e) {
        // A null pointer in place of the stream means that no JSON is wanted.
        EXPECT_EQ(ReportError(e, err, mask, json ? &out : nullptr), c.status);
      }
      EXPECT_EQ(err.str(), c.printed);
      EXPECT_EQ(out.str(), json ? c.json : "");
    }
  }
}

TEST(HelpText, ListsEveryOperationWithItsParametersAndEveryOption) {
  const std::string help = HelpText();
  for (const auto& op : contract::Operations()) {
    // The line break after the name keeps an operation from matching a longer name that begins the
    // same way or a mention within a sentence.
    const auto at = help.find("  " + std::string(op.name) + "\n");
    ASSERT_NE(at, std::string::npos) << op.name;
    // An operation's block ends at the next "result:", so its parameters are looked for there and
    // not in the rest of the help, where another operation may have the same ones.
    const auto end = help.find("result:", at);
    const std::string block = help.substr(at, end - at);
    for (const auto& p : op.params)
      EXPECT_THAT(block, HasSubstr(" " + std::string(CommandLineName(p)) + "="))
          << op.name << " " << p.name;
    // The help must show the name a user types, not an internal one with a trailing underscore.
    EXPECT_THAT(block, Not(HasSubstr("message_")));
  }
  for (const char* name :
       {"--help", "--version", "--wsdl LOCATION", "--endpoint URL", "--service NAME",
        "--port NAME", "--service-url URL", "--namespace URI", "--http-user USER",
        "--http-password-file FILE", "--proxy LIST", "--proxy-bypass LIST", "--ca-file FILE",
        "--ignore-invalid-certs", "--timeout SECONDS", "--max-size BYTES", "--json",
        "--fail-status", "--dump"}) {
    // Matched from the line's start and with a blank after it, so a longer option name or a
    // mention in running text does not count.
    EXPECT_THAT(help, HasSubstr("\n  " + std::string(name) + " ")) << name;
    // What the help names, the parser takes.
    const std::string option(name, std::string_view(name).find(' ') == std::string_view::npos
                                       ? std::strlen(name)
                                       : std::string_view(name).find(' '));
    // Holds the name without its placeholder: "--timeout SECONDS" becomes "--timeout".
    std::vector<std::string> args{option};
    // A value every option takes here: a number where the option takes one.
    const bool number = option == "--timeout" || option == "--max-size";
    // The two strings differ when a placeholder was cut off, which means that the option needs a
    // value. "--json" is unchanged and is passed alone.
    if (option != name) args.push_back(number ? "1" : "/dev/null");
    EXPECT_NO_THROW(ParseCommandLine(args)) << name;
  }
}

}  // namespace
}  // namespace tolumbra::cli
