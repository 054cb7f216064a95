// The exchange between the journal's thread and the workers: a failed call
// holds back the batches claimed ahead until its outcome is recorded, and
// those no worker took can be withdrawn.

#include "campaign/exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <vector>

namespace tolumbra::campaign {
namespace {

using namespace std::chrono_literals;

Batch BatchOf(int64_t id) {
  Batch batch;
  batch.id = id;
  batch.rows.push_back({id * 10, "0912000000" + std::to_string(id), "hello", "10004346"});
  return batch;
}

Outcome OutcomeOf(Outcome::Kind kind, int64_t id) {
  Outcome outcome;
  outcome.kind = kind;
  outcome.batch = BatchOf(id);
  return outcome;
}

std::vector<int64_t> Ids(const std::vector<Batch>& batches) {
  std::vector<int64_t> ids;
  for (const Batch& b : batches) ids.push_back(b.id);
  return ids;
}

TEST(ExchangeTest, OnlyAnAcceptedCallLetsTheNextBatchGoBeforeItsOutcomeIsRecorded) {
  struct Case {
    Outcome::Kind kind;
    bool held;
  };
  const Case kCases[] = {{Outcome::kSent, false},         {Outcome::kRefused, true},
                         {Outcome::kNotProcessed, true}, {Outcome::kNotSent, true},
                         {Outcome::kUncertain, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Exchange exchange;
    exchange.Put(BatchOf(1));
    exchange.Put(BatchOf(2));
    ASSERT_EQ(exchange.Take()->id, 1);
    exchange.Report(OutcomeOf(c.kind, 1));
    auto next = std::async(std::launch::async, [&] { return exchange.Take(); });
    if (!c.held) {
      ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
      EXPECT_EQ(next.get()->id, 2);
      continue;
    }
    EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout) << "a batch left before the "
                                                                    "failed call was recorded";
    // What the journal's thread does on a stop: the waiting batch comes back
    // unsent, and the worker then gets nothing.
    EXPECT_EQ(Ids(exchange.Withdraw()), std::vector<int64_t>{2});
    exchange.Release();
    exchange.Close();
    ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(next.get().has_value());
    EXPECT_EQ(exchange.Collect(std::chrono::steady_clock::now()).size(), 1u);
  }
}

TEST(ExchangeTest, ReleaseLetsTheWaitingBatchesGoInTheOrderTheyWerePut) {
  Exchange exchange;
  for (int64_t id : {1, 2, 3}) exchange.Put(BatchOf(id));
  ASSERT_EQ(exchange.Take()->id, 1);
  exchange.Report(OutcomeOf(Outcome::kRefused, 1));
  auto next = std::async(std::launch::async, [&] { return exchange.Take(); });
  EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout);
  exchange.Release();
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(next.get()->id, 2);
  EXPECT_EQ(Ids(exchange.Withdraw()), std::vector<int64_t>{3});
  EXPECT_TRUE(exchange.Withdraw().empty());
  exchange.Close();
  EXPECT_FALSE(exchange.Take().has_value());
}

}  // namespace
}  // namespace tolumbra::campaign
