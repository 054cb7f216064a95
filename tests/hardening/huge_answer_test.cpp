// A 100 MiB answer, under a raised size limit, is read whole and judged, and
// the client's peak memory stays a small multiple of its size. The client
// runs in a process of its own (huge_answer_client), so the server's copy of the answer in this
// process does not count.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::ServiceDescription;

constexpr size_t kBodySize = size_t{100} << 20;
constexpr long kBodyKiB = static_cast<long>(kBodySize >> 10);

struct ClientRun {
  std::string kind;
  long peakBefore = 0, peakAfter = 0;
  size_t statusTextLength = 0;
};

ClientRun RunClient(const std::string& location, bool defaultLimit = false) {
  // Memory the address sanitizer holds back after a free (its quarantine) is
  // its own, not the client's: keep it out of the measure.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string command = "ASAN_OPTIONS='" + std::string(asan ? asan : "") +
                              ":quarantine_size_mb=0:detect_leaks=0' '" HUGE_ANSWER_CLIENT "' '" +
                              location + "'" + (defaultLimit ? " default-limit" : "");
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ClientRun run;
  if (!pipe) return run;
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe.get()) == nullptr) return run;
  std::istringstream fields(line);
  fields >> run.kind >> run.peakBefore >> run.peakAfter >> run.statusTextLength;
  return run;
}

std::string Envelope(const std::string& inBody, const std::string& statusText) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" + inBody +
         "<RemainCreditByApiKeyResponse><RemainCreditByApiKeyResult>1500</RemainCreditByApiKeyResult>"
         "<status>0</status><statusmessage>" + statusText +
         "</statusmessage></RemainCreditByApiKeyResponse></soap:Body></soap:Envelope>";
}

// Pads an envelope to kBodySize with `filler` placed where `place` puts it.
std::string Padded(const std::function<std::string(const std::string&)>& place) {
  const size_t frame = place("").size();
  return place(std::string(kBodySize - frame, ' '));
}

TEST(HugeAnswer, IsReadAndJudgedWithinFiveTimesItsSize) {
  struct Case {
    const char* name;
    std::string body;
    const char* kind;
    size_t statusTextLength;
  };
  Case cases[] = {
      {"blanks between elements", Padded([](const std::string& f) { return Envelope(f, "OK"); }), "none", 2},
      {"one huge text", Padded([](const std::string& f) {
         std::string text = f;
         for (size_t i = 0; i < text.size(); i += 64) text[i] = 'x';
         return Envelope("", text);
       }), "none", kBodySize - Envelope("", "").size()},
      {"one huge Persian text", Padded([](const std::string& f) {
         std::string text = f;  // a blank stays where a whole letter does not fit
         for (size_t i = 0; i + 1 < text.size(); i += 2) text.replace(i, 2, "\xD8\xB3");
         return Envelope("", text);
       }), "none", (kBodySize - Envelope("", "").size()) / 2 + (kBodySize - Envelope("", "").size()) % 2},
      // Within the size cap a comment is as long as the answer lets it be.
      {"one huge comment", Padded([](const std::string& f) { return Envelope("<!--" + f + "-->", "OK"); }),
       "none", 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.body.size(), kBodySize);
    FixtureServer server;
    server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
    server.Enqueue(Answer::Xml(std::move(c.body)));

    const ClientRun run = RunClient(server.Url("/soap/v1.asmx?wsdl"));
    EXPECT_EQ(run.kind, c.kind);
    EXPECT_EQ(run.statusTextLength, c.statusTextLength);
    ASSERT_GT(run.peakAfter, 0);
    const long grown = run.peakAfter - run.peakBefore;
    EXPECT_LT(grown, 5 * kBodyKiB) << grown << " KiB for a body of " << kBodyKiB << " KiB";
    EXPECT_EQ(server.RequestCount(), 2u);
  }
}

// Under the default limit of 64 MiB the same answer, unannounced (chunked),
// is refused once its body passes the limit: the client never holds it whole.
// The buffer grows by doubling, so up to the limit it costs about twice it.
TEST(HugeAnswer, PastTheDefaultSizeLimitIsRefusedBeforeItIsWhole) {
  FixtureServer server;
  server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
  server.Enqueue(Answer::Xml(Padded([](const std::string& f) { return Envelope(f, "OK"); })).Chunked(1 << 20));

  const ClientRun run = RunClient(server.Url("/soap/v1.asmx?wsdl"), true);
  EXPECT_EQ(run.kind, "ESOAPHTTPException");
  ASSERT_GT(run.peakAfter, 0);
  const long grown = run.peakAfter - run.peakBefore;
  constexpr long kLimitKiB = 64 << 10;
  EXPECT_LT(grown, 3 * kLimitKiB) << grown << " KiB under a limit of " << kLimitKiB << " KiB";
}

}  // namespace
}  // namespace tolumbra::hardening
