// The API key's path: it reaches only the endpoint the description names,
// arrives as the very text that was typed whatever markup it holds, and
// never shows up in an error message or in what the tool prints.

#include <gtest/gtest.h>

#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "hardening/hardening_support.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

#include "cli/tolumbra_cli.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;
using testing::ResponseEnvelope;
using testing::ServiceDescription;

// Letters, digits and hyphens only, so XML escaping leaves it unchanged and a plain substring
// search is enough to find it in a request, a message or printed output.
const std::string kKey = "k3y-5ecret-7a1b9c";
const std::string kCredit = ResponseEnvelope("RemainCreditByApiKey", "1500", 0, "OK");

// The operation element's children by local name, read back from the
// request as the service's own parser would.
struct ParsedRequest {
  std::string apikey;
  std::vector<std::string> names;  // in order
  std::string status;
};

// Skips any envelope child before Body, then reads the children of the first element inside it.
// Names are compared without their prefix. Without a Body the result stays empty, so the callers'
// comparisons fail.
ParsedRequest ParseRequest(const std::string& body) {
  const xml::Document doc = xml::Document::Parse(body);
  ParsedRequest parsed;
  xml::Node envelopeBody = doc.Root().FirstChildElement();
  while (envelopeBody && envelopeBody.LocalName() != "Body") envelopeBody = envelopeBody.NextSiblingElement();
  if (!envelopeBody) return parsed;
  const xml::Node operation = envelopeBody.FirstChildElement();
  for (xml::Node child = operation.FirstChildElement(); child; child = child.NextSiblingElement()) {
    // Every child is recorded, repeats included, so an element smuggled in through the key shows
    // up as an extra name. For a repeated apikey or status the last text wins.
    parsed.names.emplace_back(child.LocalName());
    if (child.LocalName() == "apikey") parsed.apikey = child.StrictText();
    if (child.LocalName() == "status") parsed.status = child.StrictText();
  }
  return parsed;
}

// Two servers stand in for two hosts: one serves only the description, the other only the endpoint
// named in it. Each must see exactly one request, and the key may appear only in the second.
TEST(ApiKey, ReachesOnlyTheEndpointTheDescriptionNames) {
  FixtureServer descriptionHost, endpointHost;
  descriptionHost.Enqueue(Answer::Xml(ServiceDescription(endpointHost.Url("/elsewhere/endpoint"))));
  endpointHost.Enqueue(Answer::Xml(kCredit));

  auto proxy = DescriptionProxy(descriptionHost.Url("/soap/v1.asmx?wsdl"));
  int64_t credit = 0;
  const Outcome outcome = CallCredit(*proxy, Utf8ToUtf16(kKey), &credit);
  ASSERT_EQ(outcome.kind, "none") << outcome.message;
  EXPECT_EQ(credit, 1500);

  const std::vector<RecordedRequest> described = descriptionHost.Requests();
  // The count is asserted before indexing, and it also proves that the call itself did not go back
  // to the description's host.
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0].Method(), "GET");
  EXPECT_EQ(described[0].raw.find(kKey), std::string::npos);

  const std::vector<RecordedRequest> posted = endpointHost.Requests();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].Method(), "POST");
  EXPECT_EQ(posted[0].Target(), "/elsewhere/endpoint");
  EXPECT_EQ(ParseRequest(posted[0].body).apikey, kKey);
  // Only in the body: never in the request line or a header.
  EXPECT_EQ(posted[0].HeaderBlock().find(kKey), std::string::npos);
  EXPECT_EQ(posted[0].requestLine.find(kKey), std::string::npos);
}

TEST(ApiKey, MarkupInTheKeyArrivesAsText) {
  // Each key would change the request if it were pasted in unescaped: closing its own element
  // early, opening a CDATA section, comment or processing instruction, or being decoded as an
  // entity. The carriage return needs a character reference, because an XML parser turns a literal
  // one into a line feed.
  const std::u16string keys[] = {
      u"</apikey><status>5</status>",
      u"</apikey></RemainCreditByApiKey></soap:Body></soap:Envelope>",
      u"<![CDATA[x]]>",
      u"]]>",
      u"&amp;&lt;&#60;",
      u"\"'><!-- -->",
      u"<?pi x?>",
      u"a\rb\nc\td",
      u"\u06A9\u0644\u06CC\u062F",
  };
  FixtureServer server;
  for (const std::u16string& key : keys) {
    SCOPED_TRACE(Utf16ToUtf8(key));
    server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
    server.Enqueue(Answer::Xml(kCredit));
    // One server serves all keys, so its request list keeps growing by two per round. For the
    // second key before is 2, the description fetch is request 2 and the call is request 3, hence
    // before + 1 below.
    const size_t before = server.RequestCount();
    auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"));
    const Outcome outcome = CallCredit(*proxy, key);
    ASSERT_EQ(outcome.kind, "none") << outcome.message;

    ASSERT_EQ(server.RequestCount(), before + 2);
    const ParsedRequest parsed = ParseRequest(server.Requests()[before + 1].body);
    EXPECT_EQ(parsed.apikey, Utf16ToUtf8(key));
    // The exact list matters: the first key, if taken as markup, would add a second status
    // element.
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"apikey", "status", "statusmessage"}));
    // CallCredit sends status as 0, so the 5 inside the first key must not be read as the status.
    EXPECT_EQ(parsed.status, "0");
  }
}

// Ways a call with the key fails before, during and after the exchange.
struct FailingService {
  // Serves as the trace label, and NeverPrintedByTheTool also compares it with "success" to pick
  // the expected exit code.
  const char* name;
  // Queues the answers for one call. It takes the server as an argument because the description
  // has to contain that server's own address, known only once it runs.
  std::function<void(FixtureServer& server)> script;
};

std::vector<FailingService> FailingServices() {
  // Puts a valid description ahead of the given answer, so that the failure falls on the call and
  // not on the fetch. The answer is captured by copy because the returned function runs after this
  // one has ended.
  auto withDescription = [](Answer answer) {
    return [answer](FixtureServer& server) {
      server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
      server.Enqueue(answer);
    };
  };
  return {
      {"description not found", [](FixtureServer& s) { s.Enqueue(Answer::Status(404, "Not Found")); }},
      {"endpoint refused",
       [](FixtureServer& s) {
         // The description loads normally but names a port that refuses connections, so the call
         // fails before a request can be sent.
         s.Enqueue(Answer::Xml(ServiceDescription("http://127.0.0.1:" +
                                                  std::to_string(testing::RefusedLoopbackPort()) + "/soap")));
       }},
      {"connection lost", withDescription(Answer::DropConnection())},
      {"error status", withDescription(Answer::Status(503, "Service Unavailable"))},
      {"html page", withDescription(Answer::Status(200, "OK", "<html/>", "text/html"))},
      {"not xml", withDescription(Answer::Xml("no xml here"))},
      {"fault", withDescription(Answer::Xml(testing::FaultEnvelope("soap:Server", "Invalid key"), 500))},
      {"no result", withDescription(Answer::Xml(
                        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                        "<r><a/><b/></r></soap:Body></soap:Envelope>"))},
  };
}

TEST(ApiKey, NeverInAnErrorMessage) {
  for (const FailingService& f : FailingServices()) {
    SCOPED_TRACE(f.name);
    FixtureServer server;
    f.script(server);
    // The limit applies to the fetch and to the call, keeping a stalled case to about two seconds
    // for each.
    auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), 2000);
    const Outcome outcome = CallCredit(*proxy, Utf8ToUtf16(kKey));
    EXPECT_NE(outcome.kind, "none");
    // An empty message would pass the search below without proving anything.
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(outcome.message.find(kKey), std::string::npos) << outcome.message;
  }
}

TEST(ApiKey, NeverPrintedByTheTool) {
  // The list is returned by value, so the cases added here stay out of NeverInAnErrorMessage.
  std::vector<FailingService> services = FailingServices();
  // The service itself repeats the key: the tool still does not print it.
  services.push_back({"fault naming the key", [](FixtureServer& s) {
                        s.Enqueue(Answer::Xml(ServiceDescription(s.Url("/soap/v1.asmx"))));
                        s.Enqueue(Answer::Xml(testing::FaultEnvelope("soap:Client", "Unknown key " + kKey), 500));
                      }});
  services.push_back({"answer naming the key", [](FixtureServer& s) {
                        s.Enqueue(Answer::Xml(ServiceDescription(s.Url("/soap/v1.asmx"))));
                        // The key becomes the name of an element that is never closed, so the
                        // answer isn't well-formed and the parser fails right at the key.
                        s.Enqueue(Answer::Xml("<" + kKey + ">"));
                      }});
  services.push_back({"success", [](FixtureServer& s) {
                        s.Enqueue(Answer::Xml(ServiceDescription(s.Url("/soap/v1.asmx"))));
                        s.Enqueue(Answer::Xml(kCredit));
                      }});

  // One way of handing the key to the tool: as an argument, in the environment, or on standard
  // input when the argument is a lone hyphen. The fields a form doesn't use stay empty.
  struct KeyForm {
    const char* name;
    std::vector<std::string> args;
    cli::Environment env;
    std::string input;
  };
  const KeyForm forms[] = {
      {"argument", {"apikey=" + kKey}, {}, {}},
      {"environment", {}, {{"TOLUMBRA_APIKEY", kKey}}, {}},
      {"standard input", {"apikey=-"}, {}, kKey + "\n"},
  };
  // Eleven services, three key forms and dump on or off make 66 runs.
  for (const FailingService& f : services) {
    for (const KeyForm& form : forms) {
      for (const bool dump : {false, true}) {
        SCOPED_TRACE(std::string(f.name) + ", key by " + form.name + (dump ? ", --dump" : ""));
        // A new server for each run, so that no queued answer is left over from the one before.
        FixtureServer server;
        f.script(server);
        std::vector<std::string> args = {"--wsdl", server.Url("/soap/v1.asmx?wsdl"), "--timeout", "2"};
        if (dump) args.push_back("--dump");
        args.push_back("RemainCreditByApiKey");
        // Parameters come after the operation name, and the options go before it.
        args.insert(args.end(), form.args.begin(), form.args.end());
        std::istringstream in(form.input);
        std::ostringstream out, err;
        const int status = cli::RunTolumbra(args, in, out, err, form.env);
        // The name is wrapped in a string_view because comparing the bare pointers would test
        // addresses, not text.
        EXPECT_EQ(status, std::string_view(f.name) == "success" ? 0 : 1) << err.str();
        EXPECT_EQ(err.str().find(kKey), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find(kKey), std::string::npos) << out.str();
        // Makes sure there was something to search: a dump writes to the error stream even on
        // success, and a failure has to say something there.
        if (dump || std::string_view(f.name) != "success") {
          EXPECT_FALSE(err.str().empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolumbra::hardening
