#include "wsdl/parsed_descriptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/exception.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::SimpleDescription;
using wsdl::DescriptionModel;
using wsdl::ParsedDescriptions;

// The address of the first port of the first service.
std::string EndpointOf(const DescriptionModel& model) {
  if (model.Services().empty() || model.Services()[0].ports.empty()) return "<none>";
  return model.Services()[0].ports[0].addressLocation;
}

// Bytes kept and compared as they are, or (bytesKept 0) by their digest.
void ServesAgainOnlyForEqualBytes(size_t bytesKept) {
  SCOPED_TRACE(bytesKept);
  ParsedDescriptions cache(ParsedDescriptions::kDefaultCapacity, bytesKept);
  const std::string one = SimpleDescription("http://127.0.0.1:1/one");
  // The same length, one byte apart.
  const std::string two = SimpleDescription("http://127.0.0.1:1/two");
  ASSERT_EQ(one.size(), two.size());

  const auto first = cache.Parse("/srv/v1.wsdl", one);
  EXPECT_EQ(cache.Parse("/srv/v1.wsdl", one), first) << "equal bytes: no new parse";
  EXPECT_NE(cache.Parse("/srv/other.wsdl", one), first) << "another location has a model of its own";

  const auto changed = cache.Parse("/srv/v1.wsdl", two);
  EXPECT_NE(changed, first);
  EXPECT_EQ(EndpointOf(*changed), "http://127.0.0.1:1/two");
  EXPECT_EQ(EndpointOf(*first), "http://127.0.0.1:1/one") << "a model handed out never changes";
  EXPECT_EQ(cache.Parse("/srv/v1.wsdl", two), changed);
  EXPECT_EQ(cache.Size(), 2u) << "one model per location";
}

TEST(ParsedDescriptionsTest, AModelServesAgainOnlyForEqualBytesAtItsLocation) {
  ServesAgainOnlyForEqualBytes(ParsedDescriptions::kDefaultBytesKept);
  ServesAgainOnlyForEqualBytes(0);
}

TEST(ParsedDescriptionsTest, BytesThatDoNotParseAreNeverKept) {
  ParsedDescriptions cache;
  const std::string good = SimpleDescription("http://127.0.0.1:1/good");
  const auto kept = cache.Parse("/srv/v1.wsdl", good);
  for (const std::string& bad : {std::string("<html><body>Server error<br></body></html>"),
                                 good.substr(0, good.size() - 5)}) {
    SCOPED_TRACE(bad.substr(0, 20));
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_THROW(cache.Parse("/srv/v1.wsdl", bad), EDOMParseError);
      EXPECT_THROW(cache.Parse("/srv/new.wsdl", bad), EDOMParseError);
    }
  }
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.Parse("/srv/v1.wsdl", good), kept) << "the good bytes' model stays";
}

TEST(ParsedDescriptionsTest, KeepsAtMostItsCapacityTheLeastRecentlyUsedGoingFirst) {
  ParsedDescriptions cache;
  constexpr size_t kCapacity = ParsedDescriptions::kDefaultCapacity;
  std::vector<std::string> bytes;
  std::vector<std::shared_ptr<const DescriptionModel>> models;
  for (size_t i = 0; i <= kCapacity; ++i)
    bytes.push_back(SimpleDescription("http://127.0.0.1:1/" + std::to_string(i)));
  auto location = [](size_t i) { return "/srv/" + std::to_string(i) + ".wsdl"; };

  for (size_t i = 0; i < kCapacity; ++i) models.push_back(cache.Parse(location(i), bytes[i]));
  EXPECT_EQ(cache.Size(), kCapacity);
  EXPECT_EQ(cache.Parse(location(0), bytes[0]), models[0]);  // now the most recently used

  // One location more: the least recently used, 1, goes.
  cache.Parse(location(kCapacity), bytes[kCapacity]);
  EXPECT_EQ(cache.Size(), kCapacity);
  EXPECT_EQ(cache.Parse(location(0), bytes[0]), models[0]);
  for (size_t i = 2; i < kCapacity; ++i) EXPECT_EQ(cache.Parse(location(i), bytes[i]), models[i]) << i;
  const auto again = cache.Parse(location(1), bytes[1]);
  EXPECT_NE(again, models[1]) << "parsed again";
  EXPECT_EQ(EndpointOf(*again), "http://127.0.0.1:1/1");
  EXPECT_EQ(cache.Size(), kCapacity);
}

// Campaign workers load descriptions on threads of their own. Each thread
// loads, over and over, locations that outnumber the capacity, with two
// contents each, and checks that every model is that of the bytes it gave.
TEST(ParsedDescriptionsTest, ThreadsLoadingAtOnceEachGetTheModelOfTheirBytes) {
  ParsedDescriptions cache;
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  constexpr int kLocations = 12;
  std::vector<std::string> contents;
  for (int i = 0; i < 2 * kLocations; ++i) contents.push_back(SimpleDescription("http://127.0.0.1:1/" + std::to_string(i)));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int location = (round + t) % kLocations;
        const int content = 2 * location + (round / kLocations + t) % 2;
        const auto model = cache.Parse("/srv/" + std::to_string(location) + ".wsdl", contents[content]);
        if (EndpointOf(*model) != "http://127.0.0.1:1/" + std::to_string(content)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.Size(), ParsedDescriptions::kDefaultCapacity);
}

// The description and each document it imports are checked on their own: a
// kept model of the description serves again with an import that changed,
// whose new bytes are parsed.
TEST(ParsedDescriptionsTest, ADescriptionLoadedAgainReadsItsImportsAsTheyAreNow) {
  testing::TempDir dir;
  const std::string mainBytes = testing::Definitions(R"(<wsdl:import namespace="urn:x" location="part.wsdl"/>)");
  const std::string main = dir.Write("main.wsdl", mainBytes);
  auto endpoint = [&](TWSDLItems& items) {
    testing::Prepare(items, main);
    TWSDLItems::CallScope call(items);
    return LookupEndpoint(items);
  };
  TWSDLItems first, second;
  dir.Write("part.wsdl", SimpleDescription("http://127.0.0.1:1/part-one"));
  EXPECT_EQ(endpoint(first), "http://127.0.0.1:1/part-one");
  dir.Write("part.wsdl", SimpleDescription("http://127.0.0.1:1/part-two"));
  EXPECT_EQ(endpoint(second), "http://127.0.0.1:1/part-two");
  EXPECT_EQ(&first.Document(), &second.Document()) << "the description's own bytes did not change";

  // The same bytes in another folder import that folder's part.
  const std::string copy = dir.Write("copy/main.wsdl", mainBytes);
  dir.Write("copy/part.wsdl", SimpleDescription("http://127.0.0.1:1/part-copy"));
  TWSDLItems third;
  testing::Prepare(third, copy);
  TWSDLItems::CallScope call(third);
  EXPECT_EQ(LookupEndpoint(third), "http://127.0.0.1:1/part-copy");
}

}  // namespace
}  // namespace tolumbra
