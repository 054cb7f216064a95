#include "cli/call_arguments.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_file.h"

#include "cli/usage_error.h"
#include "cli/value_reader.h"

namespace tolumbra::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The name must be one of a known operation: the pointer is dereferenced without a test for null.
const OperationInfo& Op(std::string_view name) { return *FindOperationIgnoringCase(name); }

std::vector<ArgumentValue> Build(std::string_view op, std::vector<NamedValue> values) {
  return BuildArguments(Op(op), values);
}

TEST(Operations, AreFoundIgnoringLetterCaseOnly) {
  EXPECT_EQ(FindOperationIgnoringCase("remaincreditbyapikey")->name, "RemainCreditByApiKey");
  EXPECT_EQ(FindOperationIgnoringCase("GETSTATUSBYAPIKEY")->name, "GetStatusByApikey");
  // Neither a leading part of a name nor a name with a trailing space is a match.
  EXPECT_EQ(FindOperationIgnoringCase("RemainCredit"), nullptr);
  EXPECT_EQ(FindOperationIgnoringCase("RemainCreditByApiKey "), nullptr);
}

TEST(Operations, UnknownNamesGetTheNearestOperationsWithLetterCaseIgnored) {
  struct Case {
    const char* typed;
    std::vector<std::string_view> nearest;
  };
  const Case cases[] = {
      {"GetStatusByApikye", {"GetStatusByApikey"}},        // two letters swapped
      {"getstatusbyapikye", {"GetStatusByApikey"}},        // and any letter case
      {"RemainCreditByApiKy", {"RemainCreditByApiKey"}},   // one letter missing
      {"CancelByApiKeys", {"CancelByApikey"}},             // one too many
      {"GetStatusByLogin", {"GetStatusByLoginInfo"}},      // within a third of its length
      {"SendArrayByApikey2", {"SendArrayByApikey"}},
      {"ReceiveByApikeyy", {"ReceiveByApikey"}},
      // Equally near names all count, in the contract's order.
      {"SendByApikey", {"SendArrayByApikey", "CancelByApikey"}},
      {"RemainCredit", {"RemainCreditByApiKey", "RemainCreditByLoginInfo"}},  // a beginning
      {"sendsimple", {"SendSimpleByApikey", "SendSimpleByLoginInfo"}},
      {"Send", {"SendSimpleByApikey", "SendSimpleByLoginInfo", "SendArrayByApikey", "SendArrayByLoginInfo"}},
      // Nothing near: no suggestion.
      {"Frobnicate", {}},
      {"x", {}},
      {"Sen", {}},  // too short to stand for a beginning
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NearestOperationNames(c.typed), c.nearest);
  }
}

TEST(BuildArguments, MissingParametersAreEmptyOrZero) {
  auto args = Build("SendSimpleByApikey", {});
  // Asserted, not just expected: the indexes below would run past the end of a shorter vector.
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(std::get<std::u16string>(args[0]), u"");
  EXPECT_TRUE(std::get<ArrayOfString>(args[3]).empty());
  EXPECT_EQ(std::get<int64_t>(args[4]), 0);
  EXPECT_EQ(std::get<int32_t>(args[5]), 0);
  EXPECT_EQ(std::get<int32_t>(args[6]), 0);
  EXPECT_EQ(std::get<std::u16string>(args[7]), u"");
}

TEST(BuildArguments, PlacesValuesByDeclaredOrderWhateverTheCommandLineOrder) {
  // The pairs are out of order and one name is in capitals; MESSAGE comes second here and lands at
  // index 3.
  auto args = Build("SendSimpleByLoginInfo",
                    {{"msgmode", "2"}, {"MESSAGE", "سلام"}, {"username", "u"}, {"password", "p"},
                     {"receptor", "0912,0935"}, {"unixdate", "-1"}, {"sender", "3000"},
                     {"status", "-5"}, {"statusmessage", "x"}});
  EXPECT_EQ(std::get<std::u16string>(args[0]), u"u");
  EXPECT_EQ(std::get<std::u16string>(args[1]), u"p");
  EXPECT_EQ(std::get<std::u16string>(args[2]), u"3000");
  EXPECT_EQ(std::get<std::u16string>(args[3]), u"سلام");
  EXPECT_THAT(std::get<ArrayOfString>(args[4]), ElementsAre(u"0912", u"0935"));
  EXPECT_EQ(std::get<int64_t>(args[5]), -1);
  EXPECT_EQ(std::get<int32_t>(args[6]), 2);
  EXPECT_EQ(std::get<int32_t>(args[7]), -5);
  EXPECT_EQ(std::get<std::u16string>(args[8]), u"x");
}

TEST(BuildArguments, ArraysTakeListsAndRepetitionsInOrder) {
  // The backslash keeps the first comma, so the first message value gives two items, "a,b" and
  // "c", and the later pair adds "d" behind them. Both $ and 0x mark hexadecimal, so the two
  // msgmode pairs give 1, 2, 3.
  auto args = Build("SendArrayByApikey", {{"message", "a\\,b,c"},
                                          {"msgmode", "1,$2"},
                                          {"message", "d"},
                                          {"msgmode", "0x3"},
                                          {"receptor", ""}});
  EXPECT_THAT(std::get<ArrayOfString>(args[2]), ElementsAre(u"a,b", u"c", u"d"));
  // An empty value gives an array of no items, not one empty item.
  EXPECT_TRUE(std::get<ArrayOfString>(args[3]).empty());
  EXPECT_THAT(std::get<ArrayOfInt>(args[5]), ElementsAre(1, 2, 3));

  // Both ends of the 64-bit range. The magnitude of the lower one is one more than the largest
  // positive value, so it cannot be parsed as a positive number and then negated.
  auto ids = Build("CancelByApikey", {{"messageid", "9223372036854775807,-9223372036854775808"}});
  EXPECT_THAT(std::get<ArrayOfLong>(ids[1]),
              ElementsAre(INT64_MAX, INT64_MIN));
}

TEST(BuildArguments, AcceptsTheDeclaredNameOfMessage) {
  auto args = Build("SendSimpleByApikey", {{"message_", "m"}});
  EXPECT_EQ(std::get<std::u16string>(args[2]), u"m");
}

// One value for one parameter, with every other parameter left out.
struct IntegerCase {
  std::string op;
  std::string name;
  std::string value;
  int64_t expected;  // ignored when `valid` is false
  bool valid;
};

// GoogleTest finds this by argument type and prints the case with it when a test fails, instead of
// raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << c.op << " " << c.name << "='" << c.value << "'";
}

class IntegerValues : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerValues, ConvertByTheIntegerRuleWithinTheParameterWidth) {
  const auto& c = GetParam();
  const OperationInfo& op = Op(c.op);
  // FindParam points into op.params, so the distance from the start is the parameter's position,
  // and the built arguments have the same order.
  const auto index = static_cast<size_t>(FindParam(op, c.name) - op.params.data());
  if (!c.valid) {
    try {
      Build(c.op, {{c.name, c.value}});
      FAIL() << "accepted " << c.value;
    } catch (const UsageError& e) {
      // A list names its first bad item.
      const std::string item = c.value.substr(c.value.rfind(',') + 1);
      // For "1,x" the item is "x". Without a comma rfind gives npos, and npos + 1 wraps to 0, so
      // the whole value is the item.
      EXPECT_THAT(e.Message(), HasSubstr("parameter " + c.name + ": '" + item + "'"));
    }
    return;
  }
  auto args = Build(c.op, {{c.name, c.value}});
  // The variant may hold an integer of any width; widening to int64_t keeps the sign, so one
  // comparison serves them all.
  std::visit(
      [&](const auto& v) {
        // Has to be if constexpr: the cast would not compile for the string and array
        // alternatives.
        if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>)
          EXPECT_EQ(static_cast<int64_t>(v), c.expected);
        else
          ADD_FAILURE() << "not an integer parameter";
      },
      args[index]);
}

// isread is 16 bits wide. Hexadecimal may fill all the bits, so $FFFF is -1, while decimal 32768
// is out of range and $10000 needs a 17th bit. Leading spaces and a plus sign pass, a trailing
// space does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerValues,
    ::testing::Values(IntegerCase{"ReceiveByApikey", "isread", "32767", 32767, true},
                      IntegerCase{"ReceiveByApikey", "isread", "-32768", -32768, true},
                      IntegerCase{"ReceiveByApikey", "isread", "32768", 0, false},
                      IntegerCase{"ReceiveByApikey", "isread", "-32769", 0, false},
                      IntegerCase{"ReceiveByApikey", "isread", "$FFFF", -1, true},
                      IntegerCase{"ReceiveByApikey", "isread", "$10000", 0, false},
                      IntegerCase{"ReceiveByApikey", "isread", "1 ", 0, false},
                      IntegerCase{"ReceiveByApikey", "isread", "", 0, false},
                      IntegerCase{"SendSimpleByApikey", "msgmode", "2147483647", 2147483647, true},
                      IntegerCase{"SendSimpleByApikey", "msgmode", "2147483648", 0, false},
                      IntegerCase{"SendSimpleByApikey", "unixdate", "9223372036854775807",
                                  INT64_MAX, true},
                      IntegerCase{"SendSimpleByApikey", "unixdate", "9223372036854775808", 0,
                                  false},
                      IntegerCase{"SendSimpleByApikey", "unixdate", "  +12", 12, true},
                      IntegerCase{"SendSimpleByApikey", "unixdate", "1e3", 0, false},
                      IntegerCase{"GetStatusByApikey", "status", "-2147483648", INT32_MIN, true},
                      IntegerCase{"GetStatusByApikey", "messageid", "1,x", 0, false}));

TEST(BuildArguments, RejectsUnknownAndRepeatedScalarParameters) {
  // Turns the outcome into text, so that a call that is wrongly accepted shows up as "no error" in
  // the comparison. Both returns must be std::string for the return type to be deduced.
  auto messageOf = [](std::string_view op, std::vector<NamedValue> values) {
    try {
      Build(op, values);
    } catch (const UsageError& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(messageOf("RemainCreditByApiKey", {{"sender", "1"}}),
            "unknown parameter 'sender' for RemainCreditByApiKey");
  EXPECT_EQ(messageOf("SendSimpleByApikey", {{"message_x", "1"}}),
            "unknown parameter 'message_x' for SendSimpleByApikey");
  // The second spelling is the same parameter, so it counts as a repetition.
  EXPECT_EQ(messageOf("RemainCreditByApiKey", {{"apikey", "a"}, {"APIKEY", "b"}}),
            "parameter apikey given more than once");
}

struct SplitCase {
  std::string text;
  std::vector<std::string> items;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ListValues : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ListValues, SplitAtUnescapedCommas) {
  EXPECT_EQ(SplitList(GetParam().text), GetParam().items);
}

// Empty text has no items, but a lone comma has two empty ones. A backslash escapes a comma or
// another backslash; before other text or at the end it stands for itself. The literals double
// each backslash once more for C++.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListValues,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{",", {"", ""}},
                      SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{"a\\,b", {"a,b"}},
                      SplitCase{"a\\\\,b", {"a\\", "b"}}, SplitCase{"a\\b", {"a\\b"}},
                      SplitCase{"a\\", {"a\\"}}));

TEST(ValueReader, ReadsFilesAndStandardInputWithoutOneTrailingLineBreak) {
  // One CR LF pair counts as a single line break. The file holding "@key" shows that content is
  // not taken as a further file name; on the command line a doubled @ gives a literal one.
  TempFile crlf("key\r\n"), twoBreaks("key\n\n"), none("@key"), empty("");
  std::istringstream in("from stdin\n");
  ValueReader reader(in);
  EXPECT_EQ(reader.Resolve("apikey", "@" + crlf.Path()), "key");
  EXPECT_EQ(reader.Resolve("apikey", "@" + twoBreaks.Path()), "key\n");
  EXPECT_EQ(reader.Resolve("apikey", "@" + none.Path()), "@key");
  EXPECT_EQ(reader.Resolve("apikey", "@" + empty.Path()), "");
  EXPECT_EQ(reader.Resolve("apikey", "@@key"), "@key");
  EXPECT_EQ(reader.Resolve("apikey", "@@"), "@");
  EXPECT_EQ(reader.Resolve("apikey", "plain"), "plain");
  EXPECT_EQ(reader.Resolve("apikey", "-"), "from stdin");
  // Depends on the line before: standard input went to apikey, so a second parameter asking for it
  // is an error, not an empty value.
  EXPECT_THROW(reader.Resolve("password", "-"), UsageError);
}

TEST(ValueReader, NamesTheFileThatCannotBeRead) {
  std::istringstream in;
  ValueReader reader(in);
  try {
    reader.Resolve("password", "@/nonexistent/tolumbra-secret");
    FAIL() << "no error";
  } catch (const UsageError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("'/nonexistent/tolumbra-secret' for password"));
  }
}

}  // namespace
}  // namespace tolumbra::cli
