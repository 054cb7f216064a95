// Answers within the size limit that would make libxml2 work for minutes:
// many attributes or namespace declarations on one element, many distinct
// names, prefixed elements under thousands of declarations. Each is refused,
// or ends in the call's time-out, soon after it arrives. The time bound
// asserted is a generous ceiling that only catches a hang.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hardening/hardening_support.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::ServiceDescription;

constexpr auto kCeiling = std::chrono::seconds(60);

std::string Credit(const std::string& statusText, const std::string& resultAttributes = {}) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<RemainCreditByApiKeyResponse><RemainCreditByApiKeyResult" +
         resultAttributes + ">12</RemainCreditByApiKeyResult><status>0</status><statusmessage>" + statusText +
         "</statusmessage></RemainCreditByApiKeyResponse></soap:Body></soap:Envelope>";
}

std::string Attributes(int count) {
  std::string a;
  for (int i = 0; i < count; ++i) a += " a" + std::to_string(i) + "=\"1\"";
  return a;
}

std::string Declarations(int count) {
  std::string a;
  for (int i = 0; i < count; ++i) a += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  return a;
}

std::string DistinctElements(int count) {
  std::string e;
  for (int i = 0; i < count; ++i) e += "<e" + std::to_string(i) + "/>";
  return e;
}

// Prefixed elements whose prefix is declared below 200 levels of 250
// declarations each: libxml2 looks through all of them for every element.
std::string PrefixedUnderDeclarations(int count) {
  std::string s = "<r xmlns:p=\"urn:p\">";
  for (int level = 0; level < 200; ++level) {
    s += "<e";
    for (int i = 0; i < 250; ++i) s += " xmlns:q" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    s += ">";
  }
  for (int i = 0; i < count; ++i) s += "<p:a/>";
  for (int level = 0; level < 200; ++level) s += "</e>";
  return s + "</r>";
}

TEST(CostlyAnswer, EachIsRefusedOrTimedOutSoonAfterItArrives) {
  struct Case {
    const char* name;
    std::string body;
    const char* kind;
    std::string messageStart;
  };
  const Case cases[] = {
      {"257 attributes on one element", Credit("OK", Attributes(257)), "EDOMParseError",
       "Element RemainCreditByApiKeyResult has more than 256 attributes\r\nLine: 1\r\n"},
      {"257 namespace declarations on one element", Credit("OK", Declarations(257)), "EDOMParseError",
       "Element RemainCreditByApiKeyResult has more than 256 namespace declarations\r\nLine: 1\r\n"},
      {"a million attributes", Credit("OK", Attributes(1000000)), "EDOMParseError",
       "The document has more than 65536 bytes of distinct names\r\nLine: 1\r\n"},
      {"a million namespace declarations", Credit("OK", Declarations(1000000)), "EDOMParseError",
       "The document has more than 65536 bytes of distinct names\r\nLine: 1\r\n"},
      {"a million distinct element names", Credit(DistinctElements(1000000)), "EDOMParseError",
       "The document has more than 65536 bytes of distinct names\r\nLine: 1\r\n"},
      {"prefixed elements under 50,000 declarations", Credit(PrefixedUnderDeclarations(1000000)),
       "ESOAPHTTPException", "Operation timed out after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
    server.Enqueue(Answer::Xml(c.body));
    auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), 2000);

    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = CallCredit(*proxy);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCeiling);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    EXPECT_EQ(outcome.message.rfind(c.messageStart, 0), 0u) << outcome.message.substr(0, 200);
  }
}

TEST(CostlyAnswer, ADescriptionElementWithTooManyAttributesIsRefused) {
  FixtureServer server;
  std::string description = ServiceDescription(server.Url("/soap/v1.asmx"));
  const size_t rootEnd = description.find('>', description.find("<wsdl:definitions"));
  ASSERT_NE(rootEnd, std::string::npos);
  description.insert(rootEnd, Attributes(300));
  server.Enqueue(Answer::Xml(description));
  auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), 2000);

  const Outcome outcome = CallCredit(*proxy);
  EXPECT_NE(outcome.message.find("Element definitions has more than 256 attributes"), std::string::npos)
      << outcome.message.substr(0, 300);
  EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
}  // namespace tolumbra::hardening
