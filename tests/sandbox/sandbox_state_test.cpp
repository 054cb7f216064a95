/*
 * Drives SandboxState in process through its public calls, checking billing, identifiers,
 * refusals, delivery over time, cancelling, incoming messages and concurrent sends. Most tests
 * share a fixture holding two accounts and a clock that reads a plain variable, so a test moves
 * time by assigning to that variable instead of sleeping. The usual path is to send, perhaps move
 * the clock, then read the credit or the status back and compare it with the starting balance or
 * the elapsed time. The remaining tests need no fixture: they check part counting, the table of
 * service statuses and the contents of the demo account.
 */
#include "sandbox/sandbox_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "sandbox/demo_account.h"
#include "sandbox/service_status.h"

namespace tolumbra::sandbox {
namespace {

// The test clock begins here, so expected times are exact offsets from it and do not depend on the
// wall clock.
constexpr int64_t kStart = 1'700'000'000;
constexpr int64_t kPrice = SandboxState::kPricePerPart;

// GetStatus and Cancel reply with plain integers, so an expected enumerator has to be converted
// before the two can be compared.
int32_t Code(DeliveryStatus s) { return static_cast<int32_t>(s); }

// GoogleTest builds a new fixture object for each test, so balances, identifiers and clock changes
// do not carry over from one test to the next.
class SandboxStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.AddAccount({u"key-a", u"alice", u"secret", 10000});
    // Bob's password is later tried with alice's name, which catches a login check that accepts a
    // password belonging to some other account.
    state_.AddAccount({u"key-b", u"bob", u"hunter2", 10000});
  }

  // A null caller means alice. Only the amount is returned and the status is dropped, so a refused
  // caller reads as 0 here instead of failing the test by itself.
  int64_t Credit(const Caller* caller = nullptr) {
    return state_.RemainCredit(caller ? *caller : alice_).result;
  }

  // Sends one short text to one receiver, which costs exactly one kPrice. A unixdate of 0 sends at
  // the current clock time. The status check is an EXPECT because ASSERT cannot be used in a
  // function that returns a value; after a refusal, a caller's at(0) throws on the empty list.
  ArrayOfLong SendOne(int64_t unixdate = 0, const Caller* caller = nullptr) {
    auto reply = state_.SendSimple(caller ? *caller : alice_, u"1000", u"hello", {u"0912"},
                                   unixdate, 1);
    EXPECT_EQ(reply.status, ServiceStatus::Ok);
    return reply.result;
  }

  // Declared before state_ so that it is already initialised when the clock function is handed
  // over. The function captures the fixture and reads this member on every call, so an assignment
  // takes effect at the next request.
  int64_t now_ = kStart;
  SandboxState state_{[this] { return now_; }};
  const Caller alice_ = Caller::ByApiKey(u"key-a");
  const Caller bob_ = Caller::ByApiKey(u"key-b");
};

// Latin text goes as GSM 7-bit (160 in one part, 153 a part when split),
// any other as UCS-2 (70 units, 67 when split), as a dry run counts it.
TEST(SandboxStatePartCount, BillsGsmTextBy160AndOtherTextBy70) {
  std::u16string emoji35, euro80;
  // This emoji lies outside the basic plane and takes two UTF-16 units, so 35 of them fill the 70
  // units of a single part.
  for (int i = 0; i < 35; ++i) emoji35 += u"\U0001F600";
  for (int i = 0; i < 80; ++i) euro80 += u"€";
  // The lengths sit on both sides of each limit. Split GSM text holds 153 a part, so 306 is 2 x
  // 153 and still two parts, while 307 needs a third. Split UCS-2 holds 67, so 134 is two parts
  // and 135 three. Eighty euro signs make 160 septets, and one more letter makes 161. A Latin
  // letter after the emoji does not bring back GSM counting: 71 units make two parts.
  struct Case {
    std::u16string text;
    int64_t parts;
  } cases[] = {
      {u"", 1},
      {u"a", 1},
      {std::u16string(160, u'a'), 1},
      {std::u16string(161, u'a'), 2},
      {std::u16string(306, u'a'), 2},
      {std::u16string(307, u'a'), 3},
      {euro80, 1},  // an extension character takes two septets
      {euro80 + u"a", 2},
      {std::u16string(70, u'س'), 1},
      {std::u16string(71, u'س'), 2},
      {std::u16string(134, u'س'), 2},
      {std::u16string(135, u'س'), 3},
      {emoji35, 1},  // 70 code units
      {emoji35 + u"a", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SandboxState::PartCount(c.text), c.parts) << "length " << c.text.size();
}

// The cost is receivers x parts x price. For 307 characters to 2 receivers that is 2 x 3 = 6
// prices, and for 161 characters to one receiver 1 x 2 = 2.
TEST_F(SandboxStateTest, SendChargesEveryReceiverForEveryPart) {
  struct Case {
    size_t length;
    size_t receivers;
    int64_t cost;
  } cases[] = {
      {1, 1, kPrice}, {160, 3, 3 * kPrice}, {161, 1, 2 * kPrice}, {307, 2, 6 * kPrice},
  };
  for (const auto& c : cases) {
    // The cases draw on the same account one after another, so each cost is measured from the
    // balance just before its own send.
    const int64_t before = Credit();
    const ArrayOfString receptor(c.receivers, u"0912");
    auto reply = state_.SendSimple(alice_, u"1000", std::u16string(c.length, u'x'), receptor, 0, 1);
    ASSERT_EQ(reply.status, ServiceStatus::Ok);
    EXPECT_EQ(reply.result.size(), c.receivers);
    EXPECT_EQ(before - Credit(), c.cost) << c.length << " characters to " << c.receivers;
  }
  // Bob sent nothing, so his untouched balance shows that the charges went to the sending account
  // alone.
  EXPECT_EQ(Credit(&bob_), 10000);
}

// The short text is one part and the 161 characters are two, three prices in all. Charging both by
// the first length would give two, and both by the longest four.
TEST_F(SandboxStateTest, SendArrayChargesEachMessageByItsOwnLength) {
  auto reply = state_.SendArray(alice_, {u"1000", u"1001"}, {u"short", std::u16string(161, u'x')},
                                {u"0912", u"0935"}, 0, {1, 0});
  ASSERT_EQ(reply.status, ServiceStatus::Ok);
  EXPECT_EQ(reply.result.size(), 2u);
  EXPECT_EQ(Credit(), 10000 - 3 * kPrice);
}

TEST_F(SandboxStateTest, IdentifiersGrowAcrossSendsAndAccounts) {
  std::vector<int64_t> ids;
  // Alternating the accounts shows that they draw on one rising sequence; a separate counter for
  // each account would repeat identifiers at bob's send.
  for (const Caller* caller : {&alice_, &bob_, &alice_}) {
    auto reply = state_.SendSimple(*caller, u"1000", u"hi", {u"0912", u"0935"}, 0, 1);
    ids.insert(ids.end(), reply.result.begin(), reply.result.end());
  }
  // The loop does not check statuses, so a refused send shows up here as a missing identifier.
  // Stopping also keeps front() from being called on an empty vector.
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids.front(), SandboxState::kFirstMessageId);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
}

TEST_F(SandboxStateTest, LoginInfoAndApiKeyReachTheSameAccount) {
  // The send makes alice's balance differ from the opening 10000. Without it, a login that led to
  // any account with the same opening credit would pass.
  SendOne();
  const Caller byLogin = Caller::ByLoginInfo(u"alice", u"secret");
  EXPECT_EQ(Credit(&byLogin), Credit(&alice_));
  EXPECT_EQ(Credit(&byLogin), 10000 - kPrice);
}

TEST_F(SandboxStateTest, RefusalsAnswerTheirStatusAndChangeNothing) {
  // Both messages really exist, so the cases on another account's message test ownership and not
  // just a missing identifier. The credit is read after these sends, so their cost does not count
  // as a change.
  const int64_t aliceId = SendOne().at(0);
  const int64_t bobId = SendOne(0, &bob_).at(0);
  const int64_t creditBefore = Credit();
  const ArrayOfString one{u"0912"};

  // Each case answers the status it expects and whether its result was empty.
  struct Case {
    const char* name;
    // The calls return different result types, so each case reduces its reply to the status and
    // one flag for emptiness.
    std::function<std::pair<ServiceStatus, bool>()> run;
    ServiceStatus expected;
  };
  auto send = [&](const Caller& c, std::u16string msg, ArrayOfString receptor) {
    auto r = state_.SendSimple(c, u"1000", msg, receptor, 0, 1);
    return std::pair{r.status, r.result.empty()};
  };
  auto sendArray = [&](ArrayOfString sender, ArrayOfString msg, ArrayOfString receptor,
                       ArrayOfInt mode) {
    auto r = state_.SendArray(alice_, sender, msg, receptor, 0, mode);
    return std::pair{r.status, r.result.empty()};
  };
  auto status = [&](const Caller& c, ArrayOfLong ids) {
    auto r = state_.GetStatus(c, ids);
    return std::pair{r.status, r.result.empty()};
  };
  auto cancel = [&](const Caller& c, ArrayOfLong ids) {
    auto r = state_.Cancel(c, ids);
    return std::pair{r.status, r.result.empty()};
  };
  // Several cases mix good and bad input to show that one bad entry refuses the whole request: a
  // blank receiver beside a valid one, or identifier 42 beside alice's own. The credit case asks
  // for one receiver more than even the full opening balance could pay for.
  const Case cases[] = {
      {"wrong API key", [&] { return send(Caller::ByApiKey(u"key-x"), u"hi", one); },
       ServiceStatus::InvalidApiKey},
      {"API key of other case", [&] { return send(Caller::ByApiKey(u"KEY-A"), u"hi", one); },
       ServiceStatus::InvalidApiKey},
      {"wrong password",
       [&] { return send(Caller::ByLoginInfo(u"alice", u"hunter2"), u"hi", one); },
       ServiceStatus::InvalidLogin},
      {"credit by wrong key",
       [&] {
         // The result here is a number and not a list, so a credit of 0 counts as empty.
         auto r = state_.RemainCredit(Caller::ByApiKey(u""));
         return std::pair{r.status, r.result == 0};
       },
       ServiceStatus::InvalidApiKey},
      {"no receiver", [&] { return send(alice_, u"hi", {}); }, ServiceStatus::NoReceiver},
      {"blank receiver", [&] { return send(alice_, u"hi", {u"0912", u" "}); },
       ServiceStatus::InvalidReceiver},
      {"empty message", [&] { return send(alice_, u"", one); }, ServiceStatus::EmptyMessage},
      {"not enough credit",
       [&] { return send(alice_, u"hi", ArrayOfString(10000 / kPrice + 1, u"0912")); },
       ServiceStatus::InsufficientCredit},
      {"sender array shorter",
       [&] { return sendArray({u"1000"}, {u"a", u"b"}, {u"0912", u"0935"}, {1, 1}); },
       ServiceStatus::ArrayLengthMismatch},
      {"mode array longer",
       [&] { return sendArray({u"1000"}, {u"a"}, {u"0912"}, {1, 1}); },
       ServiceStatus::ArrayLengthMismatch},
      {"array send without receivers", [&] { return sendArray({}, {}, {}, {}); },
       ServiceStatus::NoReceiver},
      {"status of no identifier", [&] { return status(alice_, {}); }, ServiceStatus::NoMessageId},
      {"status of unknown identifier", [&] { return status(alice_, {aliceId, 42}); },
       ServiceStatus::UnknownMessageId},
      {"status of another account's message", [&] { return status(alice_, {bobId}); },
       ServiceStatus::UnknownMessageId},
      {"cancel of unknown identifier", [&] { return cancel(alice_, {aliceId + 1000}); },
       ServiceStatus::UnknownMessageId},
      {"cancel of another account's message", [&] { return cancel(alice_, {bobId}); },
       ServiceStatus::UnknownMessageId},
      {"receive with isread 2",
       [&] {
         auto r = state_.Receive(alice_, u"", 2);
         return std::pair{r.status, r.result.empty()};
       },
       ServiceStatus::InvalidReadFilter},
  };
  for (const auto& c : cases) {
    const auto [got, empty] = c.run();
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_TRUE(empty) << c.name;
  }
  EXPECT_EQ(Credit(), creditBefore);
  // A refused cancel must not have cancelled anything.
  EXPECT_EQ(state_.GetStatus(bob_, {bobId}).result, ArrayOfInt{Code(DeliveryStatus::Queued)});
}

// Each threshold is tested one second before and exactly on it: the state changes when the elapsed
// time equals the limit, not one second later.
TEST_F(SandboxStateTest, DeliveryStatusMovesOnWithTime) {
  const int64_t id = SendOne().at(0);
  struct Case {
    int64_t elapsed;
    DeliveryStatus status;
  } cases[] = {
      {0, DeliveryStatus::Queued},
      {SandboxState::kSentAfterSeconds - 1, DeliveryStatus::Queued},
      {SandboxState::kSentAfterSeconds, DeliveryStatus::Sent},
      {SandboxState::kDeliveredAfterSeconds - 1, DeliveryStatus::Sent},
      {SandboxState::kDeliveredAfterSeconds, DeliveryStatus::Delivered},
      {100000, DeliveryStatus::Delivered},
  };
  for (const auto& c : cases) {
    // Set from kStart and not added to the previous value, so each elapsed time stands on its own.
    now_ = kStart + c.elapsed;
    auto reply = state_.GetStatus(alice_, {id});
    EXPECT_EQ(reply.status, ServiceStatus::Ok);
    EXPECT_EQ(reply.result, ArrayOfInt{Code(c.status)}) << "after " << c.elapsed << " s";
  }
}

TEST_F(SandboxStateTest, ScheduledMessageWaitsQueuedUntilItsDate) {
  const int64_t id = SendOne(kStart + 3600).at(0);
  // The delay counts from the scheduled date. Counted from the send, the elapsed time would be
  // 3600 + kSentAfterSeconds - 1, already past the limit, and the message would no longer be
  // queued.
  now_ = kStart + 3600 + SandboxState::kSentAfterSeconds - 1;
  EXPECT_EQ(state_.GetStatus(alice_, {id}).result, ArrayOfInt{Code(DeliveryStatus::Queued)});
  now_ = kStart + 3600 + SandboxState::kDeliveredAfterSeconds;
  EXPECT_EQ(state_.GetStatus(alice_, {id}).result, ArrayOfInt{Code(DeliveryStatus::Delivered)});
}

TEST_F(SandboxStateTest, CancelledMessageStaysCancelledAndIsRefundedOnce) {
  const int64_t id = SendOne().at(0);
  EXPECT_EQ(Credit(), 10000 - kPrice);

  auto reply = state_.Cancel(alice_, {id});
  EXPECT_EQ(reply.status, ServiceStatus::Ok);
  EXPECT_EQ(reply.result, ArrayOfInt{Code(DeliveryStatus::Cancelled)});
  EXPECT_EQ(Credit(), 10000);

  // Well past the delivery time, a status worked out from elapsed time alone would read Delivered,
  // so this shows that the cancellation takes precedence.
  now_ += SandboxState::kDeliveredAfterSeconds * 10;
  EXPECT_EQ(state_.GetStatus(alice_, {id}).result, ArrayOfInt{Code(DeliveryStatus::Cancelled)});
  // Cancelling again is accepted and gives the same answer, but the balance must stay at 10000 and
  // not rise by a second refund.
  reply = state_.Cancel(alice_, {id});
  EXPECT_EQ(reply.status, ServiceStatus::Ok);
  EXPECT_EQ(reply.result, ArrayOfInt{Code(DeliveryStatus::Cancelled)});
  EXPECT_EQ(Credit(), 10000);
}

// The clock steps leave three ages at the time of the cancel: the first message is
// kDeliveredAfterSeconds + kSentAfterSeconds old, the second kSentAfterSeconds, the third 0.
TEST_F(SandboxStateTest, MessagesThatLeftTheQueueCannotBeCancelled) {
  const int64_t delivered = SendOne().at(0);
  now_ += SandboxState::kDeliveredAfterSeconds;
  const int64_t sent = SendOne().at(0);
  now_ += SandboxState::kSentAfterSeconds;
  const int64_t queued = SendOne().at(0);
  const int64_t creditBefore = Credit();

  // A mixed request is not all or nothing. The overall status reports the failure, yet the queued
  // message is still cancelled, and the states come back in the order of the request.
  auto reply = state_.Cancel(alice_, {delivered, sent, queued});
  EXPECT_EQ(reply.status, ServiceStatus::NotCancellable);
  EXPECT_EQ(reply.result, (ArrayOfInt{Code(DeliveryStatus::Delivered), Code(DeliveryStatus::Sent),
                                      Code(DeliveryStatus::Cancelled)}));
  EXPECT_EQ(Credit(), creditBefore + kPrice);  // only the queued one is refunded
}

TEST_F(SandboxStateTest, ReceiveFiltersByReadFlagAndLineAndMarksRead) {
  // The messages go in with 0 in the first field, while the check below expects a nonzero
  // messageid, so the state has to assign one itself.
  state_.AddIncoming(u"key-a", {0, u"one", u"0912", u"1000", kStart - 30});
  state_.AddIncoming(u"key-a", {0, u"two", u"0935", u"2000", kStart - 20});
  state_.AddIncoming(u"key-b", {0, u"bob's", u"0912", u"1000", kStart - 10});
  auto texts = [](const ArrayOfApiReceive& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(r.message_);
    return out;
  };
  using Texts = std::vector<std::u16string>;

  auto unreadOnLine = state_.Receive(alice_, u"1000", 0);
  EXPECT_EQ(unreadOnLine.status, ServiceStatus::Ok);
  // An ASSERT, because the lines after it index the first element.
  ASSERT_EQ(texts(unreadOnLine.result), Texts{u"one"});
  EXPECT_EQ(unreadOnLine.result[0].sender, u"0912");
  EXPECT_EQ(unreadOnLine.result[0].receptor, u"1000");
  EXPECT_EQ(unreadOnLine.result[0].date, kStart - 30);
  EXPECT_NE(unreadOnLine.result[0].messageid, 0);

  struct Step {
    std::u16string line;
    int16_t isread;
    Texts expected;
  } steps[] = {
      {u"1000", 0, {}},       // "one" was read by the call above
      {u"1000", 1, {u"one"}},
      {u"", 0, {u"two"}},     // every line
      {u"", 0, {}},
      {u"", 1, {u"one", u"two"}},
  };
  for (const auto& s : steps) {
    auto reply = state_.Receive(alice_, s.line, s.isread);
    EXPECT_EQ(reply.status, ServiceStatus::Ok);
    EXPECT_EQ(texts(reply.result), s.expected);
  }
  // Alice's reads over every line must not have returned or marked bob's message.
  EXPECT_EQ(texts(state_.Receive(bob_, u"", 0).result), Texts{u"bob's"});
}

TEST_F(SandboxStateTest, ConcurrentSendsGetDistinctIdentifiersAndExactCharges) {
  constexpr int kThreads = 8, kSendsPerThread = 10;
  // Sized before the threads start and not resized afterwards. Each thread appends only to its own
  // inner list, so the lists need no lock.
  std::vector<std::vector<int64_t>> ids(kThreads);
  {
    // The jthreads join when this block ends, so the identifiers are read only after all sends are
    // done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // An empty result would make at(0) throw inside a thread, which ends the whole test
        // program. The opening credit therefore has to cover all 80 sends.
        for (int i = 0; i < kSendsPerThread; ++i)
          ids[t].push_back(state_.SendSimple(alice_, u"1000", u"x", {u"0912"}, 0, 1).result.at(0));
      });
  }
  std::set<int64_t> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  // The set drops repeats, so fewer than 8 x 10 = 80 entries means that two sends were given the
  // same identifier.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kSendsPerThread));
  // A charge lost between two threads would leave this balance too high.
  EXPECT_EQ(Credit(), 10000 - kThreads * kSendsPerThread * kPrice);
}

TEST(ServiceStatusTable, CodesAreDistinctAndOkIsZero) {
  std::set<int32_t> codes;
  for (const auto& info : ServiceStatuses()) {
    // insert reports false in second when the code is already in the set, which is how a duplicate
    // is found.
    EXPECT_TRUE(codes.insert(StatusCode(info.status)).second) << info.text;
    EXPECT_FALSE(info.text.empty());
    EXPECT_EQ(StatusText(info.status), info.text);
  }
  EXPECT_EQ(StatusCode(ServiceStatus::Ok), 0);
}

TEST(DemoAccount, HasCreditAndUnreadTextsOnItsLine) {
  // The clock stands still at kStart, and the messages must be dated before it, so none of the
  // demo texts appears to come from the future.
  SandboxState state([] { return kStart; });
  AddDemoAccount(state, kStart);
  const auto byKey = Caller::ByApiKey(std::u16string(kDemoApiKey));
  const auto byLogin =
      Caller::ByLoginInfo(std::u16string(kDemoUserName), std::u16string(kDemoPassword));
  EXPECT_EQ(state.RemainCredit(byKey).result, kDemoCredit);
  EXPECT_EQ(state.RemainCredit(byLogin).result, kDemoCredit);
  auto inbox = state.Receive(byKey, kDemoLine, 0);
  EXPECT_EQ(inbox.status, ServiceStatus::Ok);
  EXPECT_FALSE(inbox.result.empty());
  for (const auto& r : inbox.result) EXPECT_LT(r.date, kStart);
}

}  // namespace
}  // namespace tolumbra::sandbox
