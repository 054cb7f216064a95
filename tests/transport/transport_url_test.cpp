// Splitting endpoint addresses, and how setting URL treats them.

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "transport/http_req_resp.h"

namespace tolumbra {
namespace {

TEST(TransportUrl, SplitsIntoSchemeHostPortAndTarget) {
  struct Case {
    const char* url;
    UrlParts parts;
  };
  const Case cases[] = {
      {"https://api.tolumbra.com/soap/v1.asmx?wsdl", {"https", "api.tolumbra.com", 443, "/soap/v1.asmx?wsdl"}},
      {"http://api.tolumbra.com/soap/v1.asmx", {"http", "api.tolumbra.com", 80, "/soap/v1.asmx"}},
      {"http://host.test:8080/a/b.asmx?x=1&y=2", {"http", "host.test", 8080, "/a/b.asmx?x=1&y=2"}},
      {"https://host.test:8443", {"https", "host.test", 8443, "/"}},
      {"HTTP://Host.Test/", {"http", "Host.Test", 80, "/"}},
      {"http://user:pass@127.0.0.1:81/p", {"http", "127.0.0.1", 81, "/p"}},
      {"http://[::1]:8080/p?q", {"http", "[::1]", 8080, "/p?q"}},
      // Escapes in a host are decoded; the parts name the host a request reaches.
      {"http://0%31.0.0.1:8080/p", {"http", "1.0.0.1", 8080, "/p"}},
  };
  for (const Case& c : cases) {
    const UrlParts p = SplitUrl(c.url);
    EXPECT_EQ(p.scheme, c.parts.scheme) << c.url;
    EXPECT_EQ(p.host, c.parts.host) << c.url;
    EXPECT_EQ(p.port, c.parts.port) << c.url;
    EXPECT_EQ(p.target, c.parts.target) << c.url;
  }
}

TEST(TransportUrl, RefusesOtherSchemesAndUnsplittableText) {
  for (const char* url : {"ftp://host.test/file", "file:///etc/hosts", "mailto:a@b.test",
                          "host.test/soap", "http://", "http://:80/x", "not a url", "gopher://h/",
                          "https:///name/v1.asmx", "http:/name/x", "https:///", "http:\\\\\\name/x"}) {
    try {
      SplitUrl(url);
      ADD_FAILURE() << url;
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message(), std::string("Invalid url '") + url + "' - only supports 'http' and 'https' schemes");
      EXPECT_EQ(e.StatusCode(), 0);
    }
  }
}

TEST(TransportUrl, SettingUrlMarksDirectModeAndEmptyClears) {
  THTTPReqResp t;
  t.SetURL("http://host.test:8080/x");
  EXPECT_TRUE(t.URLSetDirectly());
  EXPECT_EQ(t.Parts().port, 8080);
  t.SetURL("");
  EXPECT_FALSE(t.URLSetDirectly());
  EXPECT_EQ(t.URL(), "");
  EXPECT_EQ(t.Parts().host, "");
  EXPECT_EQ(t.Parts().port, 0);

  EXPECT_THROW(t.SetURL("ftp://host.test/"), ESOAPHTTPException);
  t.PrepareEndpoint("https://endpoint.test/soap");
  EXPECT_FALSE(t.URLSetDirectly()) << "an endpoint from the description is not a direct URL";
  EXPECT_EQ(t.URL(), "https://endpoint.test/soap");
  EXPECT_EQ(t.Parts().port, 443);
}

}  // namespace
}  // namespace tolumbra
