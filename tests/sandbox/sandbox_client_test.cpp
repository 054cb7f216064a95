// The client's own pipeline against the sandbox: every operation of the
// contract through a description-mode proxy, as the window makes them.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "contract/settings.h"
#include "contract/sms_parts.h"
#include "platform/exception.h"
#include "sandbox/demo_account.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/service_description.h"
#include "sandbox/service_status.h"
#include "service/service_proxy.h"

namespace tolumbra::sandbox {
namespace {

constexpr int64_t kStart = 1'700'000'000;
constexpr int64_t kPrice = SandboxState::kPricePerPart;

// Overloads that bring both enums to the int32_t the proxy hands back, so a check can name the
// status it expects.
int32_t Code(DeliveryStatus s) { return static_cast<int32_t>(s); }
int32_t Code(ServiceStatus s) { return StatusCode(s); }
// Widens the text one char at a time, which is right only while status texts are ASCII.
std::u16string Text(ServiceStatus s) {
  const auto text = StatusText(s);
  return {text.begin(), text.end()};
}

// Runs the client's proxy against a SandboxServer in this process, over real HTTP on loopback.
// Calls go through the server to state_, whose clock is now_, so a test moves time by storing to
// now_ and sees the effect in the next answer.
class SandboxClientTest : public ::testing::Test {
 protected:
  // The order matters: the account exists before the first request, and the URL needs the port
  // that Start chose. Settings is one object for the whole process, so each test points it at its
  // own server.
  void SetUp() override {
    AddDemoAccount(state_, kStart);
    const int port = server_.Start("127.0.0.1", 0);
    Settings::Instance().SetServiceNamespace(std::string(kDefaultServiceNamespace));
    Settings::Instance().SetServiceUrl("http://127.0.0.1:" + std::to_string(port));
  }

  // A fresh proxy per call, as each window command makes one.
  static std::shared_ptr<v1Soap> Proxy() { return CreateServiceProxy(true); }

  // Status pair as a call leaves it; starts as the window sends it.
  struct Status {
    int32_t code = 0;
    std::u16string text;
  };

  void ExpectOk(const Status& s) {
    // On a fresh pair the code is 0 anyway; only the text OK shows that the call filled the pair
    // in.
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.text, u"OK");
  }

  int64_t CreditByKey() {
    Status s;
    const int64_t credit = Proxy()->RemainCreditByApiKey(key_, s.code, s.text);
    ExpectOk(s);
    return credit;
  }

  // Atomic because the server's threads may read the clock while the test moves it.
  std::atomic<int64_t> now_{kStart};
  SandboxState state_{[this] { return now_.load(); }};
  // Declared after state_, which it uses, so it is destroyed before the state goes.
  SandboxServer server_{state_, std::string(kDefaultServiceNamespace)};
  const std::u16string key_{kDemoApiKey};
  const std::u16string user_{kDemoUserName};
  const std::u16string password_{kDemoPassword};
};

TEST_F(SandboxClientTest, CreditByKeyAndByLoginInfo) {
  EXPECT_EQ(CreditByKey(), kDemoCredit);
  Status s;
  EXPECT_EQ(Proxy()->RemainCreditByLoginInfo(user_, password_, s.code, s.text), kDemoCredit);
  ExpectOk(s);
}

TEST_F(SandboxClientTest, SendsChargeAndStatusesFollowTheClock) {
  Status s;
  // What the window sends: lines ended with a carriage return, one receiver.
  const ArrayOfLong simple = Proxy()->SendSimpleByApikey(
      key_, u"10004346", u"سلام\rدنیا & <you>\r", {u"09121234567"}, 0, 1, s.code, s.text);
  ExpectOk(s);
  ASSERT_EQ(simple.size(), 1u);

  const ArrayOfLong byLogin = Proxy()->SendSimpleByLoginInfo(
      user_, password_, u"10004346", std::u16string(161, u'x'), {u"0912", u"0935"}, 0, 1, s.code,
      s.text);
  ExpectOk(s);
  ASSERT_EQ(byLogin.size(), 2u);

  const ArrayOfLong array = Proxy()->SendArrayByApikey(key_, {u"1", u"2"}, {u"a", u"b"},
                                                        {u"0912", u"0935"}, 0, {1, 0}, s.code,
                                                        s.text);
  ExpectOk(s);
  ASSERT_EQ(array.size(), 2u);

  const ArrayOfLong arrayByLogin = Proxy()->SendArrayByLoginInfo(
      user_, password_, {u"1"}, {u"c"}, {u"0912"}, 0, {1}, s.code, s.text);
  ExpectOk(s);
  ASSERT_EQ(arrayByLogin.size(), 1u);

  // Ids rise in the order of sending, across all four operations and both ways of logging in.
  EXPECT_EQ(simple[0], SandboxState::kFirstMessageId);
  EXPECT_LT(simple[0], byLogin[0]);
  EXPECT_LT(byLogin[1], array[0]);
  EXPECT_LT(array[1], arrayByLogin[0]);
  // In parts: 1 for the simple send, 2 receivers times 2 parts for the 161 characters, 2 for the
  // array and 1 for the last, 8 prices in all.
  EXPECT_EQ(CreditByKey(), kDemoCredit - (1 + 2 * 2 + 2 + 1) * kPrice);

  // One id from each of three sends; either login may ask about them, as both lead to the same
  // account.
  const ArrayOfLong ids{simple[0], byLogin[0], array[1]};
  struct Step {
    int64_t elapsed;
    DeliveryStatus expected;
  } steps[] = {{0, DeliveryStatus::Queued},
               {SandboxState::kSentAfterSeconds, DeliveryStatus::Sent},
               {SandboxState::kDeliveredAfterSeconds, DeliveryStatus::Delivered}};
  for (const auto& step : steps) {
    now_ = kStart + step.elapsed;
    const ArrayOfInt expected(ids.size(), Code(step.expected));
    EXPECT_EQ(Proxy()->GetStatusByApikey(key_, ids, s.code, s.text), expected);
    ExpectOk(s);
    EXPECT_EQ(Proxy()->GetStatusByLoginInfo(user_, password_, ids, s.code, s.text), expected);
    ExpectOk(s);
  }
}

// The bill follows the parts a campaign's dry run counts: a Latin text of
// 160 characters is one part, not three of 70.
TEST_F(SandboxClientTest, BillsATextByItsSmsPartsAsTheDryRunCountsThem) {
  struct Case {
    const char* name;
    std::u16string text;
    int64_t parts;
  } cases[] = {
      {"160 Latin", std::u16string(160, u'a'), 1},
      {"161 Latin", std::u16string(161, u'a'), 2},
      {"70 Persian", std::u16string(70, u'س'), 1},
      {"71 Persian", std::u16string(71, u'س'), 2},
  };
  for (const auto& c : cases) {
    // Measured around each send, since the credit falls from row to row. 161 Latin characters to
    // two receivers cost 2 x 2 = 4 prices.
    const int64_t before = CreditByKey();
    Status s;
    Proxy()->SendSimpleByApikey(key_, u"1", c.text, {u"0912", u"0935"}, 0, 1, s.code, s.text);
    ExpectOk(s);
    EXPECT_EQ(before - CreditByKey(), 2 * c.parts * kPrice) << c.name;
    EXPECT_EQ(CountParts(std::u16string_view(c.text)).parts, c.parts) << c.name;
  }
}

TEST_F(SandboxClientTest, CancelQueuedButNotDelivered) {
  Status s;
  const int64_t early =
      Proxy()->SendSimpleByApikey(key_, u"1", u"early", {u"0912"}, 0, 1, s.code, s.text).at(0);
  // Puts the two messages at different stages: early is delivered by now, while late, sent at this
  // moment, is still queued.
  now_ = kStart + SandboxState::kDeliveredAfterSeconds;
  const int64_t late =
      Proxy()->SendSimpleByApikey(key_, u"1", u"late", {u"0912"}, 0, 1, s.code, s.text).at(0);

  EXPECT_EQ(Proxy()->CancelByApikey(key_, {late}, s.code, s.text),
            ArrayOfInt{Code(DeliveryStatus::Cancelled)});
  ExpectOk(s);
  // Both were charged and late was refunded, so only the price of early is gone.
  EXPECT_EQ(CreditByKey(), kDemoCredit - kPrice);

  // A list that holds a delivered message makes the whole call NotCancellable, yet the result
  // still gives each message's state in the order asked.
  EXPECT_EQ(Proxy()->CancelByLoginInfo(user_, password_, {early, late}, s.code, s.text),
            (ArrayOfInt{Code(DeliveryStatus::Delivered), Code(DeliveryStatus::Cancelled)}));
  EXPECT_EQ(s.code, Code(ServiceStatus::NotCancellable));
  EXPECT_EQ(s.text, Text(ServiceStatus::NotCancellable));
}

// Follows one inbox through three reads: the first, with isread 0, hands out three messages and
// marks them read, the second, with 0 again, finds none, and the third, with 1, returns the same
// three.
TEST_F(SandboxClientTest, ReceiveReadsTheInboxOnce) {
  Status s;
  const ArrayOfApiReceive unread =
      Proxy()->ReceiveByApikey(key_, std::u16string(kDemoLine), 0, s.code, s.text);
  ExpectOk(s);
  ASSERT_EQ(unread.size(), 3u);
  EXPECT_EQ(unread[0].message_, u"سلام، این یک پیام آزمایشی است");
  EXPECT_EQ(unread[1].message_, u"Meeting moved to 10:30 <room B> & bring slides");
  for (const auto& r : unread) {
    EXPECT_EQ(r.receptor, kDemoLine);
    EXPECT_FALSE(r.sender.empty());
    EXPECT_GT(r.messageid, 0);
    EXPECT_LT(r.date, kStart);
  }

  EXPECT_TRUE(Proxy()->ReceiveByApikey(key_, u"", 0, s.code, s.text).empty());
  ExpectOk(s);
  const ArrayOfApiReceive read = Proxy()->ReceiveByLoginInfo(user_, password_, u"", 1, s.code, s.text);
  ExpectOk(s);
  EXPECT_EQ(read, unread);
}

// A refusal is an ordinary answer: the call returns an empty result and sets code and text. Were a
// row to throw instead, the test would fail there.
TEST_F(SandboxClientTest, RefusalsArriveAsStatusNotErrors) {
  // One proxy serves all rows, unlike the tests above, so a refused call must leave it usable for
  // the next.
  auto proxy = Proxy();
  struct Case {
    const char* name;
    std::function<size_t(Status&)> call;  // the result's size (credit: 0 or 1)
    ServiceStatus expected;
  } cases[] = {
      {"wrong key",
       [&](Status& s) { return size_t(proxy->RemainCreditByApiKey(u"nope", s.code, s.text) != 0); },
       ServiceStatus::InvalidApiKey},
      {"wrong password",
       [&](Status& s) {
         return proxy->GetStatusByLoginInfo(user_, u"x", {1}, s.code, s.text).size();
       },
       ServiceStatus::InvalidLogin},
      {"no receiver",
       [&](Status& s) {
         return proxy->SendSimpleByApikey(key_, u"1", u"m", {}, 0, 1, s.code, s.text).size();
       },
       ServiceStatus::NoReceiver},
      {"arrays of different lengths",
       [&](Status& s) {
         return proxy
             ->SendArrayByLoginInfo(user_, password_, {u"1"}, {u"a", u"b"}, {u"0912", u"0935"}, 0,
                                    {1, 1}, s.code, s.text)
             .size();
       },
       ServiceStatus::ArrayLengthMismatch},
      {"unknown message",
       [&](Status& s) { return proxy->CancelByApikey(key_, {7}, s.code, s.text).size(); },
       ServiceStatus::UnknownMessageId},
      {"isread out of range",
       [&](Status& s) { return proxy->ReceiveByApikey(key_, u"", -32768, s.code, s.text).size(); },
       ServiceStatus::InvalidReadFilter},
  };
  for (const auto& c : cases) {
    Status s;
    EXPECT_EQ(c.call(s), 0u) << c.name;
    EXPECT_EQ(s.code, Code(c.expected)) << c.name;
    EXPECT_EQ(s.text, Text(c.expected)) << c.name;
  }
}

TEST(SandboxClientFault, NamespaceMismatchReachesTheCallerAsFault) {
  SandboxState state;
  AddDemoAccount(state, kStart);
  // Serves another namespace than the client is set to, which is what causes the fault; the
  // fault's message must name the server's.
  SandboxServer server(state, "http://example.test/other/");
  const int port = server.Start("127.0.0.1", 0);
  Settings::Instance().SetServiceNamespace(std::string(kDefaultServiceNamespace));
  Settings::Instance().SetServiceUrl("http://127.0.0.1:" + std::to_string(port));

  int32_t status = 0;
  std::u16string statusmessage;
  try {
    CreateServiceProxy(true)->RemainCreditByApiKey(std::u16string(kDemoApiKey), status,
                                                   statusmessage);
    // Returns from the test, so the checks after the try block run only when the fault was caught.
    FAIL() << "no fault";
  } catch (const ERemotableException& e) {
    EXPECT_EQ(e.FaultCode(), u"soap:Client");
    EXPECT_NE(std::string(e.what()).find("http://example.test/other/"), std::string::npos)
        << e.what();
  }
  // A fault leaves the caller's status arguments as they were passed in.
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(statusmessage.empty());
}

}  // namespace
}  // namespace tolumbra::sandbox
