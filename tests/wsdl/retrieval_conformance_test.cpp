// Fetching the description as the loader's own transport does it: through the
// view's proxy and credentials, in whatever encoding the document declares,
// and refusing locations that cannot be split.

#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "support/fixture_server.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::Prepare;
using testing::RecordedRequest;


// The endpoint the description names, or "error: " and the general error.
std::string Endpoint(TWSDLItems& items) {
  try {
    return LookupEndpoint(items);
  } catch (const ESOAPHTTPException& e) {
    return std::string("wrong kind: ") + e.what();
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

std::string Wrapped(std::string_view location, std::string_view inner) {
  return "error: " + testing::LoadError(location, inner);
}

// The proxy named in the view (a copy of the call transport's) carries the
// description's GET, whatever the process environment says about loopback.
TEST(RetrievalConformance, DescriptionIsFetchedThroughTheViewsProxy) {
  FixtureServer proxy, origin;
  proxy.Enqueue(Answer::Xml(testing::SimpleDescription("http://127.0.0.1:1/via-proxy")));
  origin.Enqueue(Answer::Xml(testing::SimpleDescription("http://127.0.0.1:1/direct")));
  TWSDLItems items;
  Prepare(items, origin.Url("/soap/v1.asmx?wsdl"));
  items.View().Proxy = "127.0.0.1:" + std::to_string(proxy.Port());

  EXPECT_EQ(Endpoint(items), "http://127.0.0.1:1/via-proxy");
  ASSERT_EQ(proxy.RequestCount(), 1u);
  EXPECT_EQ(origin.RequestCount(), 0u);
  const RecordedRequest r = proxy.Requests()[0];
  EXPECT_EQ(r.requestLine, "GET " + origin.Url("/soap/v1.asmx?wsdl") + " HTTP/1.1");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  EXPECT_EQ(r.Header("User-Agent"), "Tolumbra SOAP 1.2");
}

// The view's UserName and Password reach a server that asks for them; without
// them the challenge is judged by its status alone.
TEST(RetrievalConformance, ViewCredentialsAnswerTheServersChallenge) {
  struct Case {
    const char* userName;
    const char* password;
    bool loads;
  };
  for (const Case c : {Case{"operator", "secret", true}, Case{"", "", false}}) {
    SCOPED_TRACE(c.userName);
    FixtureServer server;
    server.SetHandler([](const RecordedRequest& r) {
      if (r.Header("Authorization") == "Basic b3BlcmF0b3I6c2VjcmV0") {
        return Answer::Xml(testing::SimpleDescription("http://127.0.0.1:1/a"));
      }
      return Answer::Status(401, "Unauthorized", "<html/>", "text/html")
          .WithHeader("WWW-Authenticate: Basic realm=\"sms\"");
    });
    const std::string url = server.Url("/soap/v1.asmx?wsdl");
    TWSDLItems items;
    Prepare(items, url);
    items.View().UserName = c.userName;
    items.View().Password = c.password;
    EXPECT_EQ(Endpoint(items), c.loads ? "http://127.0.0.1:1/a" : Wrapped(url, "Unauthorized (401) - '" + url + "'"));
  }
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

// The encoding comes from the byte-order mark or the declaration; the endpoint
// is read as text whatever bytes carried it.
TEST(RetrievalConformance, EncodingComesFromTheByteOrderMarkOrTheDeclaration) {
  const auto described = [](std::string_view declaration, std::string_view endpoint) {
    std::string text = testing::SimpleDescription(endpoint);
    const std::string utf8Declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
    text.replace(text.find(utf8Declaration), utf8Declaration.size(), declaration);
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string endpoint;  // UTF-8
  };
  const Case cases[] = {
      {"UTF-16LE with BOM", Utf16(described("", "http://127.0.0.1:1/le"), false), "http://127.0.0.1:1/le"},
      {"UTF-16BE with BOM", Utf16(described(R"(<?xml version="1.0" encoding="UTF-16"?>)", "http://127.0.0.1:1/be"), true),
       "http://127.0.0.1:1/be"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + described("", "http://127.0.0.1:1/\xD8\xA7"), "http://127.0.0.1:1/\xD8\xA7"},
      {"ISO-8859-1", described(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)", "http://127.0.0.1:1/caf\xE9"),
       "http://127.0.0.1:1/caf\xC3\xA9"},
      {"windows-1256", described(R"(<?xml version="1.0" encoding="windows-1256"?>)", "http://127.0.0.1:1/\xC7"),
       "http://127.0.0.1:1/\xD8\xA7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Enqueue(Answer::Status(200, "OK", c.bytes, "text/xml"));
    TWSDLItems items;
    Prepare(items, server.Url("/soap/v1.asmx?wsdl"));
    EXPECT_EQ(Endpoint(items), c.endpoint);
  }
}

// An http or https location that cannot be split fails before anything is
// sent, naming the trimmed address inside and the location as given outside.
TEST(RetrievalConformance, UnsplittableHttpLocationFailsWithTheInvalidUrlMessage) {
  for (const std::string address : {"http://", "HTTPS://", "http://:8080/soap/v1.asmx?wsdl", "https://:0/x"}) {
    const std::string location = " \t" + address + "\r\n";
    SCOPED_TRACE(address);
    TWSDLItems items;
    Prepare(items, location);
    EXPECT_EQ(Endpoint(items),
              Wrapped(location, "Invalid url '" + address + "' - only supports 'http' and 'https' schemes"));
    EXPECT_FALSE(items.Loaded());
  }
}

}  // namespace
}  // namespace tolumbra
