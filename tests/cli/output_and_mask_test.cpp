#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/call_arguments.h"
#include "cli/command_line.h"
#include "cli/error_report.h"
#include "cli/help_text.h"
#include "cli/result_output.h"
#include "cli/secret_mask.h"
#include "cli/usage_error.h"
#include "platform/exception.h"

namespace tolumbra::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct JsonCase {
  std::u16string text;
  std::string json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.json; }

class JsonStrings : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, EscapeQuotesBackslashesAndControlsAndKeepOtherCharacters) {
  EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStrings,
    ::testing::Values(JsonCase{u"", "\"\""}, JsonCase{u"say \"hi\"", "\"say \\\"hi\\\"\""},
                      JsonCase{u"a\\b", "\"a\\\\b\""}, JsonCase{u"/", "\"/\""},
                      JsonCase{u"\r\n\t\x01\x1f\x7f", "\"\\u000D\\u000A\\u0009\\u0001\\u001F\\u007F\""},
                      JsonCase{std::u16string(1, u'\0'), "\"\\u0000\""},
                      JsonCase{u"ارسال شد", "\"ارسال شد\""},
                      JsonCase{u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
                      JsonCase{std::u16string(1, char16_t(0xD83D)) + u"x", "\"\xEF\xBF\xBDx\""},
                      JsonCase{std::u16string(1, char16_t(0xDE00)), "\"\xEF\xBF\xBD\""}));

struct OutputCase {
  std::string name;
  CallOutcome outcome;
  std::string lines;
  std::string json;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class Output : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Output, PrintsResultThenStatusAsLinesOrOneJsonObject) {
  SecretMask mask;
  std::ostringstream lines, json;
  WriteLines(lines, GetParam().outcome, mask);
  WriteJson(json, GetParam().outcome, mask);
  EXPECT_EQ(lines.str(), GetParam().lines);
  EXPECT_EQ(json.str(), GetParam().json);
}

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
                   "7\tسلام\n\t0912\t3000\t1700000000\n9007199254740993\t\t\t\t0\n0 ok\n",
                   "{\"result\":[{\"messageid\":7,\"message\":\"سلام\\u000A\",\"sender\":\"0912\","
                   "\"receptor\":\"3000\",\"date\":1700000000},{\"messageid\":9007199254740993,"
                   "\"message\":\"\",\"sender\":\"\",\"receptor\":\"\",\"date\":0}],"
                   "\"status\":0,\"statusmessage\":\"ok\"}\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Output, MasksASecretTheServiceEchoes) {
  SecretMask mask;
  mask.Add("K3Y-VALUE");
  CallOutcome outcome{ArrayOfApiReceive{{1, u"your key is K3Y-VALUE", u"", u"", 0}}, 1,
                      u"bad key K3Y-VALUE"};
  std::ostringstream lines, json;
  WriteLines(lines, outcome, mask);
  WriteJson(json, outcome, mask);
  EXPECT_THAT(lines.str(), Not(HasSubstr("K3Y")));
  EXPECT_THAT(json.str(), Not(HasSubstr("K3Y")));
  EXPECT_THAT(lines.str(), HasSubstr("1 bad key ********\n"));
}

struct MaskCase {
  std::string name;
  std::vector<std::string> secrets;
  std::string document;
  std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class Masking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Masking, HidesSecretsAndSecretElementsInDocuments) {
  SecretMask mask;
  for (const auto& s : GetParam().secrets) mask.Add(s);
  EXPECT_EQ(mask.ApplyToDocument(GetParam().document), GetParam().masked);
}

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
        MaskCase{"LongerSecretContainingShorter", {"abcd", "xabcdy"}, "xabcdy abcd",
                 "******** ********"},
        MaskCase{"ShortSecretOnlyInItsElement", {"K"}, "<apikey>K</apikey><s>OK</s>",
                 "<apikey>********</apikey><s>OK</s>"},
        MaskCase{"Unterminated", {}, "<apikey>k", "<apikey>k"}),
    [](const auto& info) { return info.param.name; });

TEST(ErrorReport, MapsErrorKindsToExitStatusAndMasksMessages) {
  SecretMask mask;
  mask.Add("K3Y0");
  struct Case {
    std::exception_ptr error;
    int status;
    std::string printed;
  };
  const Case cases[] = {
      {std::make_exception_ptr(EAbort()), kExitAborted, ""},
      {std::make_exception_ptr(ESOAPHTTPException("Not Found (404) - 'http://h/'", 404)),
       kExitCallFailed, "tolumbra: Not Found (404) - 'http://h/'\n"},
      {std::make_exception_ptr(ERemotableException("bad key K3Y0")), kExitCallFailed,
       "tolumbra: bad key ********\n"},
      {std::make_exception_ptr(UsageError("no operation given")), kExitUsage,
       "tolumbra: no operation given\nTry 'tolumbra --help' for more information.\n"},
      {std::make_exception_ptr(std::runtime_error("other")), kExitCallFailed,
       "tolumbra: other\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(ReportError(e, err, mask), c.status);
    }
    EXPECT_EQ(err.str(), c.printed);
  }
}

TEST(HelpText, ListsEveryOperationWithItsParametersAndEveryOption) {
  const std::string help = HelpText();
  for (const auto& op : contract::Operations()) {
    const auto at = help.find("  " + std::string(op.name) + "\n");
    ASSERT_NE(at, std::string::npos) << op.name;
    const auto end = help.find("result:", at);
    const std::string block = help.substr(at, end - at);
    for (const auto& p : op.params)
      EXPECT_THAT(block, HasSubstr(" " + std::string(CommandLineName(p)) + "="))
          << op.name << " " << p.name;
    EXPECT_THAT(block, Not(HasSubstr("message_")));
  }
  for (const auto& o : OptionTable()) EXPECT_THAT(help, HasSubstr(std::string(o.name))) << o.name;
}

}  // namespace
}  // namespace tolumbra::cli
