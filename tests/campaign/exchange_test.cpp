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

// A worker's Take on a thread of its own; the exchange is closed when this
// goes, so that a failed expectation never leaves the thread waiting.
class PendingTake final {
 public:
  explicit PendingTake(Exchange& exchange)
      : exchange_(exchange), result_(std::async(std::launch::async, [&] { return exchange.Take(); })) {}
  ~PendingTake() {
    exchange_.Close();
    if (result_.valid()) result_.wait();
  }
  bool Waits(std::chrono::milliseconds span) {
    return result_.wait_for(span) == std::future_status::timeout;
  }
  std::optional<Batch> Get() {
    if (result_.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "Take did not return";
      return std::nullopt;
    }
    return result_.get();
  }

 private:
  Exchange& exchange_;
  std::future<std::optional<Batch>> result_;
};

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
  const Case kCases[] = {{BatchReport::kSent, false},         {BatchReport::kRefused, true},
                         {BatchReport::kNotProcessed, true}, {BatchReport::kNotSent, true},
                         {BatchReport::kUncertain, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Exchange exchange;
    exchange.Put(BatchOf(1));
    exchange.Put(BatchOf(2));
    ASSERT_EQ(exchange.Take()->id, 1);
    exchange.Report(OutcomeOf(c.kind, 1));
    PendingTake next(exchange);
    if (!c.held) {
      const std::optional<Batch> batch = next.Get();
      ASSERT_TRUE(batch);
      EXPECT_EQ(batch->id, 2);
      continue;
    }
    EXPECT_TRUE(next.Waits(100ms)) << "a batch left before the failed call was recorded";
    // What the journal's thread does on a stop: the outcome collected, the
    // waiting batch back unsent; the worker then gets nothing.
    EXPECT_EQ(exchange.Collect(std::chrono::steady_clock::now()).size(), 1u);
    EXPECT_EQ(Ids(exchange.Withdraw()), std::vector<int64_t>{2});
    exchange.Release();
    exchange.Close();
    EXPECT_FALSE(next.Get().has_value());
  }
}

TEST(ExchangeTest, ReleaseLetsTheWaitingBatchesGoInTheOrderTheyWerePut) {
  Exchange exchange;
  for (int64_t id : {1, 2, 3}) exchange.Put(BatchOf(id));
  ASSERT_EQ(exchange.Take()->id, 1);
  exchange.Report(OutcomeOf(BatchReport::kRefused, 1));
  {
    PendingTake next(exchange);
    EXPECT_TRUE(next.Waits(100ms));
    EXPECT_EQ(exchange.Collect(std::chrono::steady_clock::now()).size(), 1u);
    exchange.Release();
    const std::optional<Batch> batch = next.Get();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->id, 2);
    EXPECT_EQ(Ids(exchange.Withdraw()), std::vector<int64_t>{3});
    EXPECT_TRUE(exchange.Withdraw().empty());
  }
  EXPECT_FALSE(exchange.Take().has_value());
}

// The journal's thread releases the hold after a round; a call that failed
// during that round, after its outcomes were collected, keeps it.
TEST(ExchangeTest, AFailureReportedDuringARoundKeepsTheHoldPastItsRelease) {
  Exchange exchange;
  for (int64_t id : {1, 2, 3}) exchange.Put(BatchOf(id));
  ASSERT_EQ(exchange.Take()->id, 1);
  exchange.Report(OutcomeOf(BatchReport::kSent, 1));
  ASSERT_EQ(exchange.Take()->id, 2);
  EXPECT_EQ(exchange.Collect(std::chrono::steady_clock::now()).size(), 1u);
  exchange.Report(OutcomeOf(BatchReport::kUncertain, 2));
  exchange.Release();  // the end of the round that recorded batch 1
  PendingTake next(exchange);
  EXPECT_TRUE(next.Waits(100ms)) << "a batch left before the failed call was recorded";
  EXPECT_EQ(exchange.Collect(std::chrono::steady_clock::now()).size(), 1u);
  EXPECT_EQ(Ids(exchange.Withdraw()), std::vector<int64_t>{3});
  exchange.Release();
  exchange.Close();
  EXPECT_FALSE(next.Get().has_value());
}

}  // namespace
}  // namespace tolumbra::campaign
