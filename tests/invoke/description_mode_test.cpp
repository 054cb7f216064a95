// Description mode over the wire, across calls and commands: the documents a
// description imports are fetched once per call, and every command fetches
// the description again whatever the process already parsed.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contract/settings.h"
#include "platform/exception.h"
#include "service/service_proxy.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;

const std::string kNs(testing::kServiceNamespace);
constexpr const char* kDescriptionTarget = "/soap/v1.asmx?wsdl";

std::string Definitions(const std::string& body) {
  return R"(<?xml version="1.0" encoding="utf-8"?>)"
         R"(<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"
         R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns=")" +
         kNs + R"(" targetNamespace=")" + kNs + R"(">)" + body + "</wsdl:definitions>";
}

std::string Import(const std::string& location) {
  return R"(<wsdl:import namespace=")" + kNs + R"(" location=")" + location + R"("/>)";
}

std::string Binding(const std::string& action) {
  return R"(<wsdl:binding name="v1Soap" type="tns:v1Soap"><wsdl:operation name="RemainCreditByApiKey">)"
         R"(<soap:operation soapAction=")" + action + R"(" style="document"/>)"
         R"(<wsdl:input><soap:body use="literal"/></wsdl:input></wsdl:operation></wsdl:binding>)";
}

std::string Service(const std::string& endpoint) {
  return R"(<wsdl:service name="v1"><wsdl:port name="v1Soap" binding="tns:v1Soap">)"
         R"(<soap:address location=")" + endpoint + R"("/></wsdl:port></wsdl:service>)";
}

// What one call ended in: the POST's target and SOAPAction, or the error.
struct Outcome {
  std::string post;   // POST /target "urn:action"; "" when nothing was posted
  std::string error;  // "" when the call succeeded
};

bool operator==(const Outcome& a, const Outcome& b) { return a.post == b.post && a.error == b.error; }

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{post: '" << o.post << "', error: '" << o.error << "'}";
}

// A loopback service whose documents the test changes between commands:
// GETs are answered from the documents by target (404 for any other), every
// POST with a credit answer.
class DescriptionModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::Instance().SetServiceNamespace(kNs);
    server_.SetHandler([this](const RecordedRequest& r) {
      if (r.Method() == "POST")
        return Answer::Xml(testing::ResponseEnvelope("RemainCreditByApiKey", "5", 0, "OK"));
      std::lock_guard lock(mutex_);
      const auto found = documents_.find(r.Target());
      return found == documents_.end() ? Answer::Status(404, "Not Found") : found->second;
    });
  }

  void Serve(const std::string& target, Answer answer) {
    std::lock_guard lock(mutex_);
    documents_.insert_or_assign(target, std::move(answer));
  }
  void Serve(const std::string& target, const std::string& document) { Serve(target, Answer::Xml(document)); }

  std::string Url(const std::string& target) const { return server_.Url(target); }

  // One call of the proxy, as a command makes it.
  Outcome Call(v1Soap& soap) {
    const size_t before = server_.RequestCount();
    Outcome outcome;
    try {
      int32_t status = 0;
      std::u16string text;
      soap.RemainCreditByApiKey(u"key", status, text);
    } catch (const Exception& e) {
      outcome.error = e.what();
    }
    const std::vector<RecordedRequest> requests = server_.Requests();
    for (size_t i = before; i < requests.size(); ++i)
      if (requests[i].Method() == "POST")
        outcome.post = "POST " + requests[i].Target() + " " + requests[i].Header("SOAPAction").value_or("");
    return outcome;
  }

  // A command: a fresh proxy for the description, one call.
  Outcome Command() { return Call(*CreateServiceProxy(true, Url(kDescriptionTarget))); }

  // GETs since the test began, by target.
  std::map<std::string, int> Gets() const {
    std::map<std::string, int> gets;
    for (const RecordedRequest& r : server_.Requests())
      if (r.Method() == "GET") ++gets[r.Target()];
    return gets;
  }

  // Declared before the server, whose threads answer from them until it ends.
  std::mutex mutex_;
  std::map<std::string, Answer> documents_;
  FixtureServer server_;
};

// The namespace and action lookups each search for the port's binding (first
// import first) and the binding operation (last import first), the endpoint
// lookup for the address: without sharing, every import would be fetched by
// each of the three lookups.
TEST_F(DescriptionModeTest, EachImportIsFetchedOncePerCall) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> documents;  // by target, beside the description
    std::string description;
    Outcome outcome;
    std::vector<std::string> gets;  // by one call, in order
  };
  std::string twenty;
  Case twentyImports{"twenty imports, the binding in the first, the service in the last", {}, {},
                     {"POST /soap/last \"urn:first\"", ""}, {kDescriptionTarget}};
  for (int i = 0; i < 20; ++i) {
    const std::string target = "/parts/" + std::to_string(i) + ".wsdl";
    twenty += Import(Url(target));
    twentyImports.documents[target] =
        Definitions(i == 0 ? Binding("urn:first") : i == 19 ? Service(Url("/soap/last")) : "");
    twentyImports.gets.push_back(target);
  }
  twentyImports.description = Definitions(twenty);
  const Case cases[] = {
      twentyImports,
      {"nested and repeated imports, one importing itself",
       {{"/a.wsdl", Definitions(Binding("urn:a"))},
        {"/nested.wsdl", Definitions(Import("b.wsdl") + Import("a.wsdl") + Import("nested.wsdl"))},
        {"/b.wsdl", Definitions(Import("a.wsdl") + Service(Url("/soap/b")))}},
       Definitions(Import("/a.wsdl") + Import("/nested.wsdl") + Import("/a.wsdl")),
       {"POST /soap/b \"urn:a\"", ""},
       {kDescriptionTarget, "/a.wsdl", "/nested.wsdl", "/b.wsdl"}},
      {"an import that is not found, after one that is",
       {{"/a.wsdl", Definitions(Binding("urn:a"))}},
       Definitions(Import("/a.wsdl") + Import("/missing.wsdl")),
       {"", "Unable to load WSDL File/Location: " + Url("/missing.wsdl") + ".  Error [Not Found (404) - '" +
                Url("/missing.wsdl") + "']"},
       {kDescriptionTarget, "/a.wsdl", "/missing.wsdl"}},
      {"a description complete in itself",
       {{"/a.wsdl", Definitions(Binding("urn:a"))}},
       Definitions(Binding("urn:own") + Service(Url("/soap/own")) + Import("/a.wsdl")),
       {"POST /soap/own \"urn:own\"", ""},
       {kDescriptionTarget}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex_);
      documents_.clear();
    }
    Serve(kDescriptionTarget, c.description);
    for (const auto& [target, document] : c.documents) Serve(target, document);
    const size_t before = server_.RequestCount();
    auto getsSince = [&](size_t from) {
      std::vector<std::string> gets;
      const std::vector<RecordedRequest> requests = server_.Requests();
      for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].Method() == "GET") gets.push_back(requests[i].Target());
      return gets;
    };

    // Each document once, where the lookups first reach it.
    auto soap = CreateServiceProxy(true, Url(kDescriptionTarget));
    EXPECT_EQ(Call(*soap), c.outcome);
    EXPECT_EQ(getsSince(before), c.gets);

    // The next call of the proxy keeps the description (an import that
    // failed leaves it loaded) and fetches the imports again, once each.
    const size_t second = server_.RequestCount();
    EXPECT_EQ(Call(*soap), c.outcome);
    EXPECT_EQ(getsSince(second), std::vector<std::string>(c.gets.begin() + 1, c.gets.end()));
  }
}

// Commands one after the other, each with a fresh proxy, while the service's
// documents change under them. Each command fetches the description (and
// what it imports) as it is now and calls the endpoint those bytes name,
// however many of them were parsed before in this process.
TEST_F(DescriptionModeTest, EveryCommandUsesTheDocumentsAsTheyAreNow) {
  const std::string one = Definitions(Binding("urn:one") + Service(Url("/soap/one")));
  const std::string two = Definitions(Binding("urn:two") + Service(Url("/soap/two")));  // as long as `one`
  ASSERT_EQ(one.size(), two.size());
  const std::string page = "<html><body>Server error<br></body></html>";
  const std::string importing = Definitions(Binding("urn:importing") + Import("/part.wsdl"));
  const std::string partOne = Definitions(Service(Url("/soap/part-one")));
  const std::string partTwo = Definitions(Service(Url("/soap/part-two")));
  const std::string location = Url(kDescriptionTarget);
  auto loadError = [&](const std::string& at, const std::string& inner) {
    return "Unable to load WSDL File/Location: " + at + ".  Error [" + inner + "]";
  };
  struct Step {
    std::string name;
    Answer description;
    std::optional<Answer> part;  // /part.wsdl, when served
    Outcome outcome;
  };
  const Step steps[] = {
      {"first", Answer::Xml(one), {}, {"POST /soap/one \"urn:one\"", ""}},
      {"the same bytes", Answer::Xml(one), {}, {"POST /soap/one \"urn:one\"", ""}},
      {"changed, the same length", Answer::Xml(two), {}, {"POST /soap/two \"urn:two\"", ""}},
      {"not found", Answer::Status(404, "Not Found"), {},
       {"", loadError(location, "Not Found (404) - '" + location + "'")}},
      {"empty", Answer::Xml(""), {}, {"", loadError(location, "Empty document")}},
      {"not XML", Answer::Status(200, "OK", page, "text/html"), {},
       {"", loadError(location, "Premature end of data in tag html line 1\r\nLine: 1\r\n" + page.substr(0, 40))}},
      {"not XML again", Answer::Status(200, "OK", page, "text/html"), {},
       {"", loadError(location, "Premature end of data in tag html line 1\r\nLine: 1\r\n" + page.substr(0, 40))}},
      {"back to the changed bytes", Answer::Xml(two), {}, {"POST /soap/two \"urn:two\"", ""}},
      {"importing", Answer::Xml(importing), Answer::Xml(partOne), {"POST /soap/part-one \"urn:importing\"", ""}},
      {"the import changed", Answer::Xml(importing), Answer::Xml(partTwo),
       {"POST /soap/part-two \"urn:importing\"", ""}},
      {"the import not found", Answer::Xml(importing), {},
       {"", loadError(Url("/part.wsdl"), "Not Found (404) - '" + Url("/part.wsdl") + "'")}},
      {"the import as it was first", Answer::Xml(importing), Answer::Xml(partOne),
       {"POST /soap/part-one \"urn:importing\"", ""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    {
      std::lock_guard lock(mutex_);
      documents_.clear();
    }
    Serve(kDescriptionTarget, step.description);
    if (step.part) Serve("/part.wsdl", *step.part);
    std::map<std::string, int> gets = Gets();
    const int before = gets[kDescriptionTarget];
    EXPECT_EQ(Command(), step.outcome);
    gets = Gets();
    EXPECT_EQ(gets[kDescriptionTarget], before + 1) << "fetched by every command";
  }
}

}  // namespace
}  // namespace tolumbra
