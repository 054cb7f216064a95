/*
 * Loads descriptions over HTTP from a loopback server and checks what was requested, what the
 * lookups return and how failures read. Prepare gives the items a location, and the first lookup
 * that needs the document sends the GET, so a test must queue its answers or set its handler
 * before that lookup. A loaded document serves later lookups until the location is set again,
 * while imports are fetched anew for each lookup unless a CallScope holds them. Failures come out
 * as exceptions, which LoadFailure turns into text to compare.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Answer;
using testing::Definitions;
using testing::FixtureServer;
using testing::Prepare;

// An operation that the v1 description contains. The lookups need a name that exists there, or a
// description that loaded well would still end in an error.
constexpr std::string_view kOp = "RemainCreditByApiKey";

// The general error of a failed load; "" when the lookups succeed.
std::string LoadFailure(TWSDLItems& items) {
  // The first lookup that throws ends the sequence, so a description that cannot be fetched costs
  // one request per call and not three. The request count in AFailedFetchIsRepeatedByTheNextLookup
  // relies on this.
  return testing::FailureOf([&] {
    LookupOperationNamespace(items, kOp);
    LookupSoapAction(items, kOp);
    LookupEndpoint(items);
  });
}


TEST(WsdlHttpTest, FetchesTheDescriptionWithOnePlainGet) {
  FixtureServer server;
  server.Enqueue(Answer::Xml(testing::V1DescriptionWithEndpoint(server.Url("/soap/v1.asmx"))));
  // The upper-case scheme and the spaces on both sides are deliberate input: the request must go
  // out as if they were not there, while FileName still returns the location exactly as given.
  const std::string location = "  HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/soap/v1.asmx?wsdl  ";
  TWSDLItems items;
  Prepare(items, location);

  EXPECT_EQ(LookupEndpoint(items), server.Url("/soap/v1.asmx"));
  EXPECT_EQ(LookupSoapAction(items, kOp), "http://api.tolumbra.com/webservices/RemainCreditByApiKey");
  EXPECT_EQ(LookupEndpoint(items), server.Url("/soap/v1.asmx"));
  EXPECT_EQ(items.FileName(), location);

  ASSERT_EQ(server.RequestCount(), 1u) << "a loaded description is not fetched again";
  const testing::RecordedRequest request = server.Requests()[0];
  EXPECT_EQ(request.requestLine, "GET /soap/v1.asmx?wsdl HTTP/1.1");
  EXPECT_EQ(request.Header("Accept"), "*/*");
  EXPECT_EQ(request.Header("User-Agent"), "Tolumbra SOAP 1.2");
  // nullopt means the header was not sent at all, which is stricter than an empty value. A plain
  // GET has no action and no body to describe.
  EXPECT_EQ(request.Header("SOAPAction"), std::nullopt);
  EXPECT_EQ(request.Header("Content-Type"), std::nullopt);
  EXPECT_EQ(request.Header("Content-Length"), std::nullopt);
  EXPECT_TRUE(request.body.empty());
}

TEST(WsdlHttpTest, AnswersOfTheServerDecideTheLoad) {
  const std::string description = testing::V1DescriptionWithEndpoint("http://127.0.0.1:1/soap/v1.asmx");
  struct Case {
    std::string name;
    Answer answer;
    std::string inner;  // "" when the description loads
  };
  // The status alone does not decide: a 500 whose body is a description loads, while a 404 with an
  // HTML page fails by its status line. In the page sent with 200 the br tag is not closed, so the
  // parser fails, and the error quotes the first 40 of its 41 characters, ending at "</htm".
  const Case cases[] = {
      {"404", Answer::Status(404, "Not Found", "<html>gone</html>", "text/html"), "Not Found (404) - '%URL%'"},
      {"302 without a location", Answer::Status(302, "Found"), "Found (302) - '%URL%'"},
      {"empty body", Answer::Xml(""), "Empty document"},
      {"HTML page that is not XML",
       Answer::Status(200, "OK", "<html><body>Server error<br></body></html>", "text/html"),
       "Premature end of data in tag html line 1\r\nLine: 1\r\n<html><body>Server error<br></body></htm"},
      {"500 with a description", Answer::Status(500, "Internal Server Error", description, "text/xml"), ""},
      {"description served as text/plain", Answer::Status(200, "OK", description, "text/plain"), ""},
      {"chunked description", Answer::Xml(description).Chunked(1000), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Enqueue(c.answer);
    const std::string url = server.Url("/soap/v1.asmx?wsdl");
    TWSDLItems items;
    Prepare(items, url);
    std::string inner = c.inner;
    // The server's port is known only once it runs, so the table holds a placeholder, and 5 is the
    // length of "%URL%". Cases without it, the empty ones included, pass through unchanged.
    if (const size_t at = inner.find("%URL%"); at != std::string::npos) inner.replace(at, 5, url);
    EXPECT_EQ(LoadFailure(items), inner.empty() ? "" : testing::LoadError(url, inner));
    EXPECT_EQ(items.Loaded(), inner.empty());
  }
}

TEST(WsdlHttpTest, AFailedFetchIsRepeatedByTheNextLookup) {
  FixtureServer server;
  // Answers are used up in the order they are queued: the first call gets the 404, the second the
  // description.
  server.Enqueue(Answer::Status(404, "Not Found"));
  server.Enqueue(Answer::Xml(testing::V1DescriptionWithEndpoint("http://127.0.0.1:1/soap/v1.asmx")));
  TWSDLItems items;
  Prepare(items, server.Url("/soap/v1.asmx?wsdl"));
  EXPECT_NE(LoadFailure(items), "");
  EXPECT_EQ(LoadFailure(items), "");
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(WsdlHttpTest, TransportFailuresAreWrappedWithTheirUrl) {
  // Two ways to fail before any HTTP answer exists: a host name that does not resolve, and a
  // loopback port that refuses the connection.
  const std::string unresolvable = "http://" + testing::UnresolvableHostName() + "/soap/v1.asmx?wsdl";
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::RefusedLoopbackPort()) + "/soap/v1.asmx?wsdl";
  for (const std::string& url : {unresolvable, refused}) {
    SCOPED_TRACE(url);
    TWSDLItems items;
    Prepare(items, url);
    // The middle of the message is the system's own text for the error, so only its start and end
    // are compared.
    const std::string failure = LoadFailure(items);
    EXPECT_TRUE(failure.starts_with("Unable to load WSDL File/Location: " + url + ".  Error [")) << failure;
    // The loader's transport has no SOAP action: two double quotes stand for it.
    EXPECT_TRUE(failure.ends_with(" - URL:" + url + " - SOAPAction:\"\"]")) << failure;
  }
}

TEST(WsdlHttpTest, ARedirectLoopEnds) {
  FixtureServer server;
  const std::string url = server.Url("/soap/v1.asmx?wsdl");
  // The redirect points back at the URL just requested, so following it can end only by a limit in
  // the client.
  server.SetHandler([url](const testing::RecordedRequest&) {
    return Answer::Status(302, "Found").WithHeader("Location: " + url);
  });
  TWSDLItems items;
  Prepare(items, url);
  const std::string failure = LoadFailure(items);
  EXPECT_TRUE(failure.starts_with("Unable to load WSDL File/Location: " + url + ".  Error [")) << failure;
  // The first GET counts too, so at most nine redirects may be followed.
  EXPECT_LE(server.RequestCount(), 10u);
}

TEST(WsdlHttpTest, SettingTheLocationAgainFetchesFromTheNewOne) {
  FixtureServer first, second;
  first.Enqueue(Answer::Xml(testing::SimpleDescription("http://127.0.0.1:1/first")));
  second.Enqueue(Answer::Xml(testing::SimpleDescription("http://127.0.0.1:1/second")));
  TWSDLItems items;
  Prepare(items, first.Url("/soap/v1.asmx?wsdl"));
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/first");
  // The items are already loaded from the first server, so this call must drop that document. The
  // two endpoints differ to show which server's description is in use.
  Prepare(items, second.Url("/soap/v1.asmx?wsdl"));
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/second");
  EXPECT_EQ(first.RequestCount(), 1u);
  EXPECT_EQ(second.RequestCount(), 1u);
}

// The location goes into the attribute unescaped, so callers must pass text that holds no quotes,
// ampersands or angle brackets.
std::string Import(std::string_view location) {
  return R"(<wsdl:import namespace="http://api.tolumbra.com/webservices/" location=")" + std::string(location) +
         R"("/>)";
}

// Served documents by request target; anything else is 404.
void Serve(FixtureServer& server, std::vector<std::pair<std::string, std::string>> documents) {
  // The handler runs after Serve has returned, so it takes the documents into its own capture.
  // Targets are compared whole, query included: "/soap/v1.asmx" would not match
  // "/soap/v1.asmx?wsdl".
  server.SetHandler([documents = std::move(documents)](const testing::RecordedRequest& request) {
    for (const auto& [target, body] : documents)
      if (request.Target() == target) return Answer::Xml(body);
    return Answer::Status(404, "Not Found");
  });
}

TEST(WsdlHttpTest, ImportsAreFetchedRelativeToTheDescriptionOncePerLookup) {
  FixtureServer server;
  // "parts/v1.wsdl" replaces the last segment of the description's path and its query, so
  // "/soap/v1.asmx?wsdl" leads to "/soap/parts/v1.wsdl".
  Serve(server, {{"/soap/v1.asmx?wsdl", Definitions(Import("parts/v1.wsdl"))},
                 {"/soap/parts/v1.wsdl", testing::V1DescriptionWithEndpoint("http://127.0.0.1:1/imported")}});
  TWSDLItems items;
  Prepare(items, server.Url("/soap/v1.asmx?wsdl"));
  EXPECT_EQ(LookupOperationNamespace(items, kOp), u"http://api.tolumbra.com/webservices/");
  EXPECT_EQ(LookupSoapAction(items, kOp), "http://api.tolumbra.com/webservices/RemainCreditByApiKey");
  EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/imported");

  const auto requests = server.Requests();
  const auto imports = std::count_if(requests.begin(), requests.end(), [](const testing::RecordedRequest& r) {
    return r.Target() == "/soap/parts/v1.wsdl";
  });
  // Once per lookup (namespace, action, endpoint), though the namespace and
  // the action lookups each search for the binding and for the operation.
  EXPECT_EQ(imports, 3);
  // One GET for the description and three for the import.
  EXPECT_EQ(requests.size(), 4u);
  EXPECT_EQ(server.ConnectionCount(), requests.size()) << "every GET closes its connection";

  // The same three within one call share the import, and drop it when the call ends.
  for (int call = 1; call <= 2; ++call) {
    // The scope lives for one round of the loop. Its three lookups add a single GET, so the count
    // is 5 after the first round and 6 after the second.
    TWSDLItems::CallScope scope(items);
    EXPECT_EQ(LookupOperationNamespace(items, kOp), u"http://api.tolumbra.com/webservices/");
    EXPECT_EQ(LookupSoapAction(items, kOp), "http://api.tolumbra.com/webservices/RemainCreditByApiKey");
    EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/imported");
    EXPECT_EQ(server.RequestCount(), 4u + call);
  }
}

// A description from the network must not make the client read local files.
TEST(WsdlHttpTest, ADescriptionFromTheNetworkNeverImportsALocalFile) {
  testing::TempDir dir;
  // The file exists and holds a well-formed description, so a client that did read it would not
  // end in the error expected below.
  const std::string local = dir.Write("local.wsdl", testing::SimpleDescription("http://127.0.0.1:1/local"));
  FixtureServer server;
  const std::string base = server.Url("");
  struct Case {
    std::string reference;
    std::string location;  // as it is loaded
    std::string inner;
  };
  // A file URL keeps its scheme and is refused for it. A bare absolute path is resolved against
  // the server that sent the description, so "/etc/passwd" becomes a request to that server and
  // gets its 404.
  const Case cases[] = {
      {"file:///etc/passwd", "file:///etc/passwd",
       "Invalid url 'file:///etc/passwd' - only supports 'http' and 'https' schemes"},
      {"file://" + local, "file://" + local,
       "Invalid url 'file://" + local + "' - only supports 'http' and 'https' schemes"},
      {"/etc/passwd", base + "/etc/passwd", "Not Found (404) - '" + base + "/etc/passwd'"},
      {local, base + local, "Not Found (404) - '" + base + local + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // Each round replaces the handler with one that knows only the description, so any path the
    // import leads to on this server answers 404.
    Serve(server, {{"/soap/v1.asmx?wsdl", Definitions(Import(c.reference))}});
    TWSDLItems items;
    Prepare(items, server.Url("/soap/v1.asmx?wsdl"));
    // The error names the location of the import that failed, not that of the description that
    // asked for it.
    EXPECT_EQ(LoadFailure(items), testing::LoadError(c.location, c.inner));
  }
}

}  // namespace
}  // namespace tolumbra
