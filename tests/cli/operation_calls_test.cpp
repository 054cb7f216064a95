/*
 * A fake service records which member was called and with what arguments, as one line of text. For
 * a table row, the test finds the operation by name, builds arguments from named values, lets
 * CallOperation dispatch them to the fake and compares the recorded line. The fake also overwrites
 * the in/out status and message and returns a number unique to the member, which shows that both
 * the written-back arguments and the result come from the right call. A last test walks the
 * contract's own list of operations, so one without a working dispatch is noticed.
 */
#include "cli/operation_calls.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace tolumbra::cli {
namespace {

std::string Text(const std::u16string& s) { return Utf16ToUtf8(s); }
std::string Text(int64_t v) { return std::to_string(v); }
// The overloads for single values must stand before this template. An integer argument brings no
// namespace for lookup at instantiation, so a later overload for it would not be found.
template <typename T>
std::string Text(const std::vector<T>& items) {
  std::string joined = "[";
  // A length above 1 means something already follows the bracket, so a comma is due: 1 and 2 grow
  // the text as "[", "[1", "[1,2". An empty list becomes "[]".
  for (const auto& i : items) joined += (joined.size() > 1 ? "," : "") + Text(i);
  return joined + "]";
}

// Just the id is set, since that is the field the result check reads.
ApiReceive Marked(int64_t id) {
  ApiReceive r;
  r.messageid = id;
  return r;
}

// Records each call as "Name(arg|arg|...)" and answers with status 7 "done".
class RecordingSoap final : public v1Soap {
 public:
  std::string call;

  // Status and message come first because the parameter pack takes whatever remains, yet they are
  // written last, as in the service signatures. For GetStatusByApikey with "k", ids 1 and 2,
  // status 0 and an empty message, the text is "GetStatusByApikey(k|[1,2]|0|)".
  template <typename... A>
  void Record(std::string_view name, int32_t& status, std::u16string& message, const A&... args) {
    // Assignment, not appending, starts the text afresh, so one object can serve several calls in
    // a row.
    call = std::string(name) + "(";
    ((call += Text(args) + "|"), ...);
    call += Text(status) + "|" + Text(message) + ")";
    // The incoming values must be recorded before this point, because both are references to the
    // caller's variables and are replaced here.
    status = 7;
    message = u"done";
  }

  ArrayOfLong SendSimpleByApikey(const std::u16string& a, const std::u16string& s,
                                 const std::u16string& m, const ArrayOfString& r, int64_t u,
                                 int32_t mm, int32_t& st, std::u16string& sm) override {
    Record("SendSimpleByApikey", st, sm, a, s, m, r, u, int64_t{mm});
    // The overrides return 1 to 12 in order of declaration, and the test derives the same number
    // from the operation's id. A new or moved member has to keep the two in step.
    return {1};
  }
  ArrayOfLong SendSimpleByLoginInfo(const std::u16string& n, const std::u16string& p,
                                    const std::u16string& s, const std::u16string& m,
                                    const ArrayOfString& r, int64_t u, int32_t mm, int32_t& st,
                                    std::u16string& sm) override {
    Record("SendSimpleByLoginInfo", st, sm, n, p, s, m, r, u, int64_t{mm});
    return {2};
  }
  ArrayOfLong SendArrayByApikey(const std::u16string& a, const ArrayOfString& s,
                                const ArrayOfString& m, const ArrayOfString& r, int64_t u,
                                const ArrayOfInt& mm, int32_t& st, std::u16string& sm) override {
    // The range constructor widens the 32-bit modes to 64-bit elements in the same order, so 1 and
    // 2 are recorded as "[1,2]".
    Record("SendArrayByApikey", st, sm, a, s, m, r, u, ArrayOfLong(mm.begin(), mm.end()));
    return {3};
  }
  ArrayOfLong SendArrayByLoginInfo(const std::u16string& n, const std::u16string& p,
                                   const ArrayOfString& s, const ArrayOfString& m,
                                   const ArrayOfString& r, int64_t u, const ArrayOfInt& mm,
                                   int32_t& st, std::u16string& sm) override {
    Record("SendArrayByLoginInfo", st, sm, n, p, s, m, r, u, ArrayOfLong(mm.begin(), mm.end()));
    return {4};
  }
  ArrayOfInt GetStatusByApikey(const std::u16string& a, const ArrayOfLong& ids, int32_t& st,
                               std::u16string& sm) override {
    Record("GetStatusByApikey", st, sm, a, ids);
    return {5};
  }
  ArrayOfInt GetStatusByLoginInfo(const std::u16string& n, const std::u16string& p,
                                  const ArrayOfLong& ids, int32_t& st,
                                  std::u16string& sm) override {
    Record("GetStatusByLoginInfo", st, sm, n, p, ids);
    return {6};
  }
  ArrayOfInt CancelByApikey(const std::u16string& a, const ArrayOfLong& ids, int32_t& st,
                            std::u16string& sm) override {
    Record("CancelByApikey", st, sm, a, ids);
    return {7};
  }
  ArrayOfInt CancelByLoginInfo(const std::u16string& n, const std::u16string& p,
                               const ArrayOfLong& ids, int32_t& st, std::u16string& sm) override {
    Record("CancelByLoginInfo", st, sm, n, p, ids);
    return {8};
  }
  ArrayOfApiReceive ReceiveByApikey(const std::u16string& a, const std::u16string& l, int16_t r,
                                    int32_t& st, std::u16string& sm) override {
    // Widening keeps the sign, so an isread of -1 is recorded as "-1".
    Record("ReceiveByApikey", st, sm, a, l, int64_t{r});
    return {Marked(9)};
  }
  ArrayOfApiReceive ReceiveByLoginInfo(const std::u16string& n, const std::u16string& p,
                                       const std::u16string& l, int16_t r, int32_t& st,
                                       std::u16string& sm) override {
    Record("ReceiveByLoginInfo", st, sm, n, p, l, int64_t{r});
    return {Marked(10)};
  }
  // The credit members return a bare number instead of a list, which the result check handles in a
  // branch of its own.
  int64_t RemainCreditByApiKey(const std::u16string& a, int32_t& st,
                               std::u16string& sm) override {
    Record("RemainCreditByApiKey", st, sm, a);
    return 11;
  }
  int64_t RemainCreditByLoginInfo(const std::u16string& n, const std::u16string& p, int32_t& st,
                                  std::u16string& sm) override {
    Record("RemainCreditByLoginInfo", st, sm, n, p);
    return 12;
  }
};

struct CallCase {
  std::string op;  // as typed, any case
  // Parameters may be left out: a missing status is sent as 0 and a missing statusmessage as empty
  // text, which gives the "|0|)" ending in most rows.
  std::vector<NamedValue> values;
  std::string call;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.op; }

class OperationCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(OperationCalls, ReachTheirOwnMemberWithArgumentsInDeclaredOrder) {
  const auto& c = GetParam();
  const OperationInfo* op = FindOperationIgnoringCase(c.op);
  // Stops the test on an unknown name, since the pointer is dereferenced next.
  ASSERT_NE(op, nullptr);
  auto args = BuildArguments(*op, c.values);
  RecordingSoap soap;
  CallResult result = CallOperation(soap, *op, args);
  EXPECT_EQ(soap.call, c.call);

  // The answer's in/out values are written back into the arguments.
  const auto statusAt = args.size() - 2;
  // Status and message are the last two arguments. GetStatusByApikey has four, so they sit at
  // indexes 2 and 3. std::get throws if a slot holds another type, so the type is checked along
  // with the value.
  EXPECT_EQ(std::get<int32_t>(args[statusAt]), 7);
  EXPECT_EQ(std::get<std::u16string>(args[statusAt + 1]), u"done");

  // This relies on ids counting from zero in the order of the fake's members: the first operation
  // has id 0 and answers 1.
  const int64_t marker = static_cast<int64_t>(op->id) + 1;  // each member answers with its position
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        // The choice must be made at compile time, because a plain integer has no at() and a
        // status has no messageid. In the list branches, at(0) throws on an empty result instead
        // of reading past its end.
        if constexpr (std::is_same_v<T, int64_t>)
          EXPECT_EQ(r, marker);
        else if constexpr (std::is_same_v<T, ArrayOfApiReceive>)
          EXPECT_EQ(r.at(0).messageid, marker);
        else
          EXPECT_EQ(static_cast<int64_t>(r.at(0)), marker);
      },
      result);
}

// The first row supplies status and statusmessage to show that given in/out values are sent too.
// Commas split list parameters, and a single value such as "r" still becomes a list of one. The
// odd capitals in some rows exercise the lookup, while the recorded name keeps the member's own
// spelling.
INSTANTIATE_TEST_SUITE_P(
    AllTwelve, OperationCalls,
    ::testing::Values(
        CallCase{"SendSimpleByApikey",
                 {{"apikey", "k"}, {"sender", "s"}, {"message", "m"}, {"receptor", "r1,r2"},
                  {"unixdate", "5"}, {"msgmode", "6"}, {"status", "-1"}, {"statusmessage", "x"}},
                 "SendSimpleByApikey(k|s|m|[r1,r2]|5|6|-1|x)"},
        CallCase{"sendsimplebylogininfo",
                 {{"userName", "u"}, {"password", "p"}, {"sender", "s"}, {"message", "m"},
                  {"receptor", "r"}, {"unixdate", "5"}, {"msgmode", "6"}},
                 "SendSimpleByLoginInfo(u|p|s|m|[r]|5|6|0|)"},
        CallCase{"SendArrayByApikey",
                 {{"apikey", "k"}, {"sender", "s1,s2"}, {"message", "m1,m2"},
                  {"receptor", "r1,r2"}, {"unixdate", "5"}, {"msgmode", "1,2"}},
                 "SendArrayByApikey(k|[s1,s2]|[m1,m2]|[r1,r2]|5|[1,2]|0|)"},
        CallCase{"SendArrayByLoginInfo",
                 {{"userName", "u"}, {"password", "p"}, {"sender", "s"}, {"message", "m"},
                  {"receptor", "r"}, {"unixdate", "5"}, {"msgmode", "3"}},
                 "SendArrayByLoginInfo(u|p|[s]|[m]|[r]|5|[3]|0|)"},
        CallCase{"GetStatusByApikey", {{"apikey", "k"}, {"messageid", "1,2"}},
                 "GetStatusByApikey(k|[1,2]|0|)"},
        CallCase{"GetStatusByLoginInfo",
                 {{"userName", "u"}, {"password", "p"}, {"messageid", "3"}},
                 "GetStatusByLoginInfo(u|p|[3]|0|)"},
        CallCase{"CancelByApikey", {{"apikey", "k"}, {"messageid", "4"}},
                 "CancelByApikey(k|[4]|0|)"},
        CallCase{"CancelByLoginInfo", {{"userName", "u"}, {"password", "p"}, {"messageid", "5"}},
                 "CancelByLoginInfo(u|p|[5]|0|)"},
        CallCase{"ReceiveByApikey", {{"apikey", "k"}, {"lineNumber", "3000"}, {"isread", "1"}},
                 "ReceiveByApikey(k|3000|1|0|)"},
        CallCase{"ReceiveByLoginInfo",
                 {{"userName", "u"}, {"password", "p"}, {"lineNumber", "3000"}, {"isread", "-1"}},
                 "ReceiveByLoginInfo(u|p|3000|-1|0|)"},
        CallCase{"REMAINCREDITBYAPIKEY", {{"apikey", "k"}, {"status", "3"}},
                 "RemainCreditByApiKey(k|3|)"},
        CallCase{"RemainCreditByLoginInfo", {{"userName", "u"}, {"password", "p"}},
                 "RemainCreditByLoginInfo(u|p|0|)"}));

TEST(OperationCalls, EveryContractOperationHasACall) {
  RecordingSoap soap;
  for (const auto& op : contract::Operations()) {
    // With no values given, arguments must still be built with the right types, or the dispatch
    // below could not unpack them.
    auto args = BuildArguments(op, {});
    EXPECT_NO_THROW(CallOperation(soap, op, args)) << op.name;
    // The opening parenthesis ends the name, so a member whose name merely begins the same way
    // does not match.
    EXPECT_TRUE(soap.call.starts_with(std::string(op.name) + "(")) << op.name;
  }
}

}  // namespace
}  // namespace tolumbra::cli
