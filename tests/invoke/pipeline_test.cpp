// The call pipeline end to end: THTTPRIO through CreateServiceProxy against
// the loopback fixture server, in description mode and in direct mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "contract/settings.h"
#include "invoke/http_rio.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "service/service_proxy.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

using testing::Answer;
using testing::FaultEnvelope;
using testing::FixtureServer;
using testing::ResponseEnvelope;
using testing::ServiceDescription;

// Checks what a call puts on the wire and what it hands back to its caller. The table kOperations
// holds, for each operation, the call itself, the parameters expected in the request, a canned
// result and that result as text; one test walks it with a new proxy for each row and mode. The
// remaining tests take one matter each: connection reuse, failures before and after the POST,
// hooks, ownership and leaks. Answers are queued before the call that uses them, in the order of
// its requests, except in the leak test, where a handler makes them on demand.
const std::string kNs(testing::kServiceNamespace);

// Empty elements may be written either way; compare one form.
std::string ExpandEmptyElements(std::string xml) {
  // Matches only empty elements without attributes: <receptor/> becomes <receptor></receptor>,
  // while one with an attribute stays as it is. Being static, the pattern is compiled once.
  static const std::regex empty("<([A-Za-z_][-A-Za-z0-9_.:]*)/>");
  return std::regex_replace(xml, empty, "<$1></$1>");
}

std::string OperationElement(const std::string& body, const std::string& op) {
  std::string expanded = ExpandEmptyElements(body);
  // The blank after the name means that the element must carry an attribute, here its xmlns, and
  // that a longer name with the same beginning does not match. If either tag is missing the result
  // is empty, and the caller's comparison fails.
  size_t at = expanded.find("<" + op + " ");
  if (at == std::string::npos) return {};
  size_t end = expanded.find("</" + op + ">", at);
  if (end == std::string::npos) return {};
  // The 3 stands for the characters around the name in the closing tag, "</" and ">". For
  // CancelByApikey, 14 letters long, the closing tag takes 17.
  return expanded.substr(at, end + op.size() + 3 - at);
}

std::u16string W(const char* s) { return Utf8ToUtf16(s); }

struct OperationCase {
  const char* name;
  // Makes the call, returns the result rendered as text.
  std::function<std::string(v1Soap&, int32_t&, std::u16string&)> call;
  const char* expectedParams;  // children of the operation element, before status/statusmessage
  // Put into the answer as XML, so it may hold elements as well as plain text.
  const char* resultXml;
  const char* expectedResult;
};

// Gives {1, 2, 3} as "1,2,3" and an empty list as "". Lists of records go to the overload below,
// which is preferred because it is not a template.
template <typename Integers>
std::string Join(const Integers& v) {
  std::string s;
  for (auto x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}
// The brackets keep an empty record, "[0||||0]", apart from an empty list, which gives "".
std::string Join(const ArrayOfApiReceive& v) {
  std::string s;
  for (const auto& r : v)
    s += "[" + std::to_string(r.messageid) + "|" + Utf16ToUtf8(r.message_) + "|" +
         Utf16ToUtf8(r.sender) + "|" + Utf16ToUtf8(r.receptor) + "|" + std::to_string(r.date) +
         "]";
  return s;
}

// The second record has no children, so its numbers must come out as 0 and its texts empty.
const char* kRecords =
    "<ApiReceive><messageid>7</messageid><message>hi</message><sender>100</sender>"
    "<receptor>200</receptor><date>1700000000</date></ApiReceive><ApiReceive/>";

const OperationCase kOperations[] = {
    {"SendSimpleByApikey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // The ampersand and the angle bracket have to be escaped in the request. The second number
       // of the answer is the largest a signed 64-bit integer can hold.
       return Join(s.SendSimpleByApikey(W("key"), W("3000"), W("a&b<c"), {W("0912"), W("0935")},
                                        -1, 1, st, sm));
     },
     "<apikey>key</apikey><sender>3000</sender><message>a&amp;b&lt;c</message>"
     "<receptor><string>0912</string><string>0935</string></receptor><unixdate>-1</unixdate>"
     "<msgmode>1</msgmode>",
     "<long>11</long><long>9223372036854775807</long>", "11,9223372036854775807"},
    {"SendSimpleByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // An empty receiver list must still write its element, with nothing inside.
       return Join(s.SendSimpleByLoginInfo(W("u"), W("p"), W("3000"), W("m"), {}, 0, 2, st, sm));
     },
     "<userName>u</userName><password>p</password><sender>3000</sender><message>m</message>"
     "<receptor></receptor><unixdate>0</unixdate><msgmode>2</msgmode>",
     "<long>5</long>", "5"},
    {"SendArrayByApikey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // The message mode is a list here, not the single number of the simple operations, so it is
       // sent as a series of int elements.
       return Join(s.SendArrayByApikey(W("k"), {W("1"), W("2")}, {W("x"), W("y")},
                                       {W("r1"), W("r2")}, 1700000000, {1, -2}, st, sm));
     },
     "<apikey>k</apikey><sender><string>1</string><string>2</string></sender>"
     "<message><string>x</string><string>y</string></message>"
     "<receptor><string>r1</string><string>r2</string></receptor><unixdate>1700000000</unixdate>"
     "<msgmode><int>1</int><int>-2</int></msgmode>",
     "<long>1</long><long>2</long>", "1,2"},
    {"SendArrayByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // Four empty lists and the smallest 64-bit date. The answer holds no items either, which
       // must give an empty list and no error.
       return Join(s.SendArrayByLoginInfo(W("u"), W("p"), {}, {}, {}, INT64_MIN, {}, st, sm));
     },
     "<userName>u</userName><password>p</password><sender></sender><message></message>"
     "<receptor></receptor><unixdate>-9223372036854775808</unixdate><msgmode></msgmode>",
     "", ""},
    {"GetStatusByApikey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       return Join(s.GetStatusByApikey(W("k"), {42, -7}, st, sm));
     },
     "<apikey>k</apikey><messageid><long>42</long><long>-7</long></messageid>",
     "<int>1</int><int>2</int><int>3</int>", "1,2,3"},
    {"GetStatusByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       return Join(s.GetStatusByLoginInfo(W("u"), W("p"), {1}, st, sm));
     },
     "<userName>u</userName><password>p</password><messageid><long>1</long></messageid>",
     "<int>4</int>", "4"},
    {"CancelByApikey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       return Join(s.CancelByApikey(W("k"), {}, st, sm));
     },
     "<apikey>k</apikey><messageid></messageid>", "<int>0</int>", "0"},
    {"CancelByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       return Join(s.CancelByLoginInfo(W("u"), W("p"), {9}, st, sm));
     },
     "<userName>u</userName><password>p</password><messageid><long>9</long></messageid>",
     "<int>-1</int>", "-1"},
    {"ReceiveByApikey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // The smallest value that fits in 16 bits, to be sent with its sign.
       return Join(s.ReceiveByApikey(W("k"), W("3000"), -32768, st, sm));
     },
     "<apikey>k</apikey><lineNumber>3000</lineNumber><isread>-32768</isread>", kRecords,
     "[7|hi|100|200|1700000000][0||||0]"},
    {"ReceiveByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // An empty line number is sent as an empty element, not left out.
       return Join(s.ReceiveByLoginInfo(W("u"), W("p"), W(""), 1, st, sm));
     },
     "<userName>u</userName><password>p</password><lineNumber></lineNumber><isread>1</isread>",
     "", ""},
    {"RemainCreditByApiKey",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       // 5000000000 is above the 32-bit range, so a result cut to 32 bits anywhere on the way
       // would show.
       return std::to_string(s.RemainCreditByApiKey(W("k"), st, sm));
     },
     "<apikey>k</apikey>", "5000000000", "5000000000"},
    {"RemainCreditByLoginInfo",
     [](v1Soap& s, int32_t& st, std::u16string& sm) {
       return std::to_string(s.RemainCreditByLoginInfo(W("u"), W("p"), st, sm));
     },
     "<userName>u</userName><password>p</password>", "-12", "-12"},
};

class PipelineTest : public ::testing::Test {
 protected:
  // The setting is shared by the whole process, so each test sets it for itself and does not
  // depend on what ran before.
  void SetUp() override { Settings::Instance().SetServiceNamespace(kNs); }

  std::string DescriptionUrl() { return server_.Url("/soap/v1.asmx?wsdl"); }
  std::string Endpoint() { return server_.Url("/soap/v1.asmx"); }
  // Points back at this same server, so the GET and the POST land in one list of requests.
  Answer Description() { return Answer::Xml(ServiceDescription(Endpoint())); }

  FixtureServer server_;
};

TEST_F(PipelineTest, EveryOperationInBothModes) {
  for (bool description : {true, false}) {
    for (const auto& c : kOperations) {
      SCOPED_TRACE(std::string(c.name) + (description ? " description mode" : " direct mode"));
      const size_t before = server_.RequestCount();
      if (description) server_.Enqueue(Description());
      // The message is given as XML, and the caller must get it unescaped: "done & dusted".
      server_.Enqueue(Answer::Xml(ResponseEnvelope(c.name, c.resultXml, 17, "done &amp; dusted")));

      auto soap = CreateServiceProxy(description, description ? DescriptionUrl() : Endpoint());
      // Both are in-out values. 3 and "before" must appear in the request, after the operation's
      // own parameters, and then be replaced by the 17 and the message of the answer.
      int32_t status = 3;
      std::u16string statusmessage = u"before";
      EXPECT_EQ(c.call(*soap, status, statusmessage), c.expectedResult);
      EXPECT_EQ(status, 17);
      EXPECT_EQ(statusmessage, u"done & dusted");

      auto requests = server_.Requests();
      // A new proxy has no description yet, so description mode costs a GET in each round: two
      // requests, against one in direct mode.
      ASSERT_EQ(requests.size(), before + (description ? 2 : 1));
      if (description) {
        EXPECT_EQ(requests[before].requestLine, "GET /soap/v1.asmx?wsdl HTTP/1.1");
      }
      const auto& post = requests.back();
      EXPECT_EQ(post.requestLine, "POST /soap/v1.asmx HTTP/1.1");
      EXPECT_EQ(post.Header("SOAPAction").value_or(""), "\"" + kNs + c.name + "\"");
      EXPECT_EQ(post.Header("Content-Type").value_or(""),
                description ? "text/xml; charset=\"utf-8\"" : "text/xml");
      // The whole element is compared as one string, so the order of the parameters counts as well
      // as their values.
      EXPECT_EQ(OperationElement(post.body, c.name),
                std::string("<") + c.name + " xmlns=\"" + kNs + "\">" + c.expectedParams +
                    "<status>3</status><statusmessage>before</statusmessage></" + c.name + ">");
    }
  }
}

TEST_F(PipelineTest, InOutValuesAbsentFromTheAnswerKeepTheirValues) {
  // Element names are matched by case: <Status> is not status, so its 9 is passed over and the
  // caller's 5 stays. The message is missing altogether and stays too.
  server_.Enqueue(Answer::Xml(
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/"
      "envelope/\"><soap:Body><R><RemainCreditByApiKeyResult>7</RemainCreditByApiKeyResult>"
      "<Status>9</Status></R></soap:Body></soap:Envelope>"));
  auto soap = CreateServiceProxy(false, Endpoint());
  int32_t status = 5;
  std::u16string text = u"kept";
  EXPECT_EQ(soap->RemainCreditByApiKey(u"k", status, text), 7);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(text, u"kept");
}

TEST_F(PipelineTest, TwoCallsFetchTheDescriptionOnceAndReuseTheConnection) {
  server_.Enqueue(Description());
  server_.Enqueue(Answer::Xml(ResponseEnvelope("RemainCreditByApiKey", "1", 0, "OK")));
  server_.Enqueue(Answer::Xml(ResponseEnvelope("GetStatusByApikey", "<int>1</int>", 0, "OK")));
  // One proxy serves both calls. The description it fetched for the first is used again for the
  // second, though that calls another operation.
  auto soap = CreateServiceProxy(true, DescriptionUrl());
  int32_t status = 0;
  std::u16string text;
  soap->RemainCreditByApiKey(u"k", status, text);
  soap->GetStatusByApikey(u"k", {1}, status, text);

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Method(), "GET");
  EXPECT_EQ(requests[1].Method(), "POST");
  EXPECT_EQ(requests[2].Method(), "POST");
  EXPECT_EQ(requests[1].Header("SOAPAction").value_or(""), "\"" + kNs + "RemainCreditByApiKey\"");
  EXPECT_EQ(requests[2].Header("SOAPAction").value_or(""), "\"" + kNs + "GetStatusByApikey\"");
  // The GET closes its own connection; the two POSTs share one.
  EXPECT_NE(requests[0].connectionIndex, requests[1].connectionIndex);
  EXPECT_EQ(requests[1].connectionIndex, requests[2].connectionIndex);
}

TEST_F(PipelineTest, FailedDescriptionFetchPostsNothingAndIsRetriedByTheNextCall) {
  server_.Enqueue(Answer::Status(404, "Not Found"));
  auto soap = CreateServiceProxy(true, DescriptionUrl());
  int32_t status = 0;
  std::u16string text;
  try {
    soap->RemainCreditByApiKey(u"k", status, text);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to load WSDL File/Location: " + DescriptionUrl() +
                  ".  Error [Not Found (404) - '" + DescriptionUrl() + "']");
  }
  // The call stopped at the failed GET; no POST was tried.
  EXPECT_EQ(server_.RequestCount(), 1u);

  // A failed fetch is not remembered, so the same proxy asks for the description again and this
  // time needs both answers.
  server_.Enqueue(Description());
  server_.Enqueue(Answer::Xml(ResponseEnvelope("RemainCreditByApiKey", "3", 0, "OK")));
  EXPECT_EQ(soap->RemainCreditByApiKey(u"k", status, text), 3);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Method(), "GET");
}

struct EndpointFailure {
  const char* name;
  std::string (*description)(const std::string& endpoint);
  std::string (*message)(const std::string& location);
};

TEST_F(PipelineTest, EndpointFailuresPostNothing) {
  // Both descriptions arrive and can be read, but give no usable endpoint: one port has no
  // address, the other an address whose scheme is refused. Each must fail before a connection for
  // the POST is made.
  const EndpointFailure cases[] = {
      {"port without address",
       [](const std::string&) {
         return std::string(
             "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"urn:x\">"
             "<service name=\"v1\"><port name=\"v1Soap\" binding=\"v1Soap\"/></service>"
             "</definitions>");
       },
       [](const std::string& location) {
         return "Unable to retrieve the URL endpoint for Service/Port 'v1'/'v1Soap' from WSDL '" +
                location + "'";
       }},
      {"ftp address",
       [](const std::string&) { return ServiceDescription("ftp://127.0.0.1/soap/v1.asmx"); },
       [](const std::string&) {
         return std::string(
             "Invalid url 'ftp://127.0.0.1/soap/v1.asmx' - only supports 'http' and 'https' "
             "schemes");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_.RequestCount();
    server_.Enqueue(Answer::Xml(c.description(Endpoint())));
    auto soap = CreateServiceProxy(true, DescriptionUrl());
    int32_t status = 0;
    std::u16string text;
    try {
      soap->RemainCreditByApiKey(u"k", status, text);
      FAIL() << "no error";
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(std::string(e.what()), c.message(DescriptionUrl()));
      EXPECT_EQ(e.StatusCode(), 0);
    }
    EXPECT_EQ(server_.RequestCount(), before + 1);  // the GET only
  }
}

TEST_F(PipelineTest, FaultBecomesTheCallersError) {
  // With a fault in the body, status 500 does not end as an HTTP error: the envelope is read, and
  // its fault string and code reach the caller.
  server_.Enqueue(Answer::Xml(FaultEnvelope("soap:Server", "Account locked"), 500,
                              "Internal Server Error"));
  auto soap = CreateServiceProxy(false, Endpoint());
  int32_t status = 1;
  std::u16string text = u"x";
  try {
    soap->RemainCreditByApiKey(u"k", status, text);
    FAIL() << "no error";
  } catch (const ERemotableException& e) {
    EXPECT_STREQ(e.what(), "Account locked");
    EXPECT_EQ(e.FaultCode(), u"soap:Server");
  }
  // The answer was read, yet a fault leaves the in-out values alone.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text, u"x");
}

TEST_F(PipelineTest, ErrorStatusClosesTheConnectionAndTheProxyStaysUsable) {
  // Unlike the fault above, this is an HTML page, so the caller gets the HTTP error with its
  // status code.
  server_.Enqueue(Answer::Status(404, "Not Found", "<html/>", "text/html"));
  server_.Enqueue(Answer::Xml(ResponseEnvelope("RemainCreditByApiKey", "8", 0, "OK")));
  auto soap = CreateServiceProxy(false, Endpoint());
  int32_t status = 0;
  std::u16string text;
  try {
    soap->RemainCreditByApiKey(u"k", status, text);
    FAIL() << "no error";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(std::string(e.what()), "Not Found (404) - '" + Endpoint() + "'");
    EXPECT_EQ(e.StatusCode(), 404);
  }
  EXPECT_EQ(soap->RemainCreditByApiKey(u"k", status, text), 8);
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // After two good calls the connection would be shared; here the error status ended it, so the
  // second call comes in on a new one.
  EXPECT_NE(requests[0].connectionIndex, requests[1].connectionIndex);
}

TEST_F(PipelineTest, HooksSeeTheDocumentsAndCannotChangeWhatIsSent) {
  server_.Enqueue(Answer::Xml(ResponseEnvelope("RemainCreditByApiKey", "2", 0, "OK")));
  auto rio = std::make_shared<THTTPRIO>();
  auto soap = CreateServiceProxy(false, Endpoint(), rio);
  std::string seenName, seenResponse;
  rio->OnBeforeExecute = [&](std::string_view name, std::u16string& request) {
    seenName = name;
    // The hook gets the document by reference, but writing to it does not reach the wire: the body
    // posted below still holds the parameter.
    request = u"<garbage/>";
  };
  rio->OnAfterExecute = [&](std::string_view, std::string& response) { seenResponse = response; };
  int32_t status = 0;
  std::u16string text;
  EXPECT_EQ(soap->RemainCreditByApiKey(u"k", status, text), 2);
  EXPECT_EQ(seenName, "RemainCreditByApiKey");
  EXPECT_NE(seenResponse.find("RemainCreditByApiKeyResult"), std::string::npos);
  EXPECT_NE(server_.Requests()[0].body.find("<apikey>k</apikey>"), std::string::npos);
}

TEST_F(PipelineTest, BindingAndLifetime) {
  auto rio = std::make_shared<THTTPRIO>();
  // An unknown identifier gives null. It is asked for again after the binding, to show that a
  // refusal leaves the bound interface as it was.
  EXPECT_EQ(rio->QueryInterface(InterfaceId{"{00000000-0000-0000-0000-000000000001}"}), nullptr);
  auto first = rio->QueryInterface(v1Soap::kId);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rio->QueryInterface(v1Soap::kId), first);
  EXPECT_EQ(rio->QueryInterface(InterfaceId{"{00000000-0000-0000-0000-000000000001}"}), nullptr);
  EXPECT_EQ(rio->HTTPWebNode().SoapAction(), kNs + "%operationName%");

  // A weak pointer watches the object without keeping it alive. The interface pointer shares
  // ownership, so the object outlives `rio` and goes with `first`; were it to hold a strong
  // reference to itself, the last check would fail.
  std::weak_ptr<THTTPRIO> watch = rio;
  rio.reset();
  EXPECT_FALSE(watch.expired());  // `first` still holds it
  first.reset();
  EXPECT_TRUE(watch.expired());
}

// Reads the Linux list of this process's open descriptors. Walking the directory opens one more,
// which each count includes alike, so comparing two counts is fair.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(PipelineTest, TenThousandFreshProxiesLeaveNoDescriptorsOpen) {
  // Answers by method, since 10,000 proxies make 20,000 requests, too many to queue by hand.
  server_.SetHandler([this](const testing::RecordedRequest& r) {
    return r.Method() == "GET" ? Description()
                               : Answer::Xml(ResponseEnvelope("RemainCreditByApiKey", "1", 0, "OK"));
  });
  // The proxy is local, so it is destroyed at the end of each run and must close what it opened.
  auto once = [&] {
    auto soap = CreateServiceProxy(true, DescriptionUrl());
    int32_t status = 0;
    std::u16string text;
    EXPECT_EQ(soap->RemainCreditByApiKey(u"k", status, text), 1);
  };
  for (int i = 0; i < 1000; ++i) once();  // first uses may open lasting descriptors and caches
  const size_t before = OpenDescriptors();
  for (int i = 0; i < 9000; ++i) once();
  // The fixture's own sockets live in this process too and close a moment
  // after the client's; give them a bounded while.
  size_t after = OpenDescriptors();
  // Waits at most 100 times 20 ms, two seconds in all, and stops as soon as the count is back.
  for (int i = 0; i < 100 && after > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    after = OpenDescriptors();
  }
  // Fewer than before is fine too, as sockets still closing at the first count may have gone
  // since.
  EXPECT_LE(after, before);
}

}  // namespace
}  // namespace tolumbra
