/*
 * Checks the three lookups a call depends on: the operation's namespace, its SOAP action and the
 * endpoint address. A table of descriptions shows when a value comes from the document and when
 * the contract's default takes its place; the endpoint has no default and fails instead. Further
 * tests compare the full service description with the contract, try a document that is not WSDL,
 * and check which service and port are chosen when none is named. Every lookup works on a
 * TWSDLItems whose location is set first and which loads on first use.
 */
#include "wsdl/wsdl_lookup.h"

#include <gtest/gtest.h>

#include "contract/contract.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Definitions;
using testing::SimpleDescription;

constexpr std::string_view kOp = "GetStatusByApikey";
// The default action is the contract's namespace followed directly by the operation name; the
// namespace already ends in a slash.
const std::string kDefaultAction = "http://api.tolumbra.com/webservices/GetStatusByApikey";
const std::string kContractNamespace = "http://api.tolumbra.com/webservices/";

// One row of the table: a description, the names to look up, and the three results. Rows are
// filled by position, so a field added in the middle would shift the strings after it without a
// compile error.
struct LookupCase {
  std::string name;
  std::string description;
  std::string service = "v1";
  std::string port = "v1Soap";
  std::string operationNamespace;  // expected
  std::string soapAction;          // expected
  std::string endpoint;            // expected; "" means the endpoint lookup fails
};

// Wraps raw port elements, so a case can write ports with odd bindings or without an address.
std::string Service(std::string_view ports) {
  return "<wsdl:service name=\"v1\">" + std::string(ports) + "</wsdl:service>";
}

// Gives an action but no body namespace, so cases built on it expect "urn:action" beside the
// contract's own namespace.
const std::string kBinding =
    R"(<wsdl:binding name="v1Soap" type="tns:v1Soap"><wsdl:operation name="GetStatusByApikey">)"
    R"(<soap:operation soapAction="urn:action"/><wsdl:input><soap:body use="literal"/></wsdl:input>)"
    R"(</wsdl:operation></wsdl:binding>)";

// The action is found by way of the port's binding, the endpoint from the port's address alone.
// That is why a reference to other:v1Soap loses "urn:action" and gets the default, yet still
// yields its address. Local names must match in letter case, while the namespace behind a prefix
// is compared without regard to it.
std::vector<LookupCase> Cases() {
  // Empty values count as absent: soapAction="" gives the default action and namespace="" the
  // contract's namespace. With two ports named v1Soap, the first leads to the binding and so to
  // "urn:action", but having no address it leaves the endpoint to the second. A soap12:address
  // does not count as an address.
  return {
      {"the service's own description", testing::ReadDataFile("v1.wsdl"), "v1", "v1Soap",
       kContractNamespace, kDefaultAction, "https://api.tolumbra.com/soap/v1.asmx"},
      {"prefixed binding reference, namespace declared in other letter case",
       Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="up:v1Soap">)"
                                      R"(<soap:address location="http://127.0.0.1:1/a"/></wsdl:port>)"),
                   R"(xmlns:up="HTTP://API.TOLUMBRA.COM/webservices/")"),
       "v1", "v1Soap", kContractNamespace, "urn:action", "http://127.0.0.1:1/a"},
      {"binding reference into another namespace finds no binding",
       Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="other:v1Soap">)"
                                      R"(<soap:address location="http://127.0.0.1:1/a"/></wsdl:port>)"),
                   R"(xmlns:other="urn:other")"),
       "v1", "v1Soap", kContractNamespace, kDefaultAction, "http://127.0.0.1:1/a"},
      {"SOAP operation without soapAction",
       SimpleDescription("http://127.0.0.1:1/a", kOp, R"(<soap:operation style="document"/>)"), "v1",
       "v1Soap", kContractNamespace, kDefaultAction, "http://127.0.0.1:1/a"},
      {"empty soapAction", SimpleDescription("http://127.0.0.1:1/a", kOp, R"(<soap:operation soapAction=""/>)"),
       "v1", "v1Soap", kContractNamespace, kDefaultAction, "http://127.0.0.1:1/a"},
      {"binding operation of another name",
       SimpleDescription("http://127.0.0.1:1/a", "getstatusbyapikey",
                         R"(<soap:operation soapAction="urn:lower"/><wsdl:input><soap:body namespace="urn:lower"/></wsdl:input>)"),
       "v1", "v1Soap", kContractNamespace, kDefaultAction, "http://127.0.0.1:1/a"},
      {"body namespace overrides the contract's",
       SimpleDescription("http://127.0.0.1:1/a", kOp,
                         R"(<soap:operation soapAction="urn:action"/><wsdl:input><soap:body namespace="urn:elsewhere"/></wsdl:input>)"),
       "v1", "v1Soap", "urn:elsewhere", "urn:action", "http://127.0.0.1:1/a"},
      {"empty body namespace",
       SimpleDescription("http://127.0.0.1:1/a", kOp, R"(<wsdl:input><soap:body namespace=""/></wsdl:input>)"),
       "v1", "v1Soap", kContractNamespace, kDefaultAction, "http://127.0.0.1:1/a"},
      {"https address", SimpleDescription("https://127.0.0.1:8443/soap/v1.asmx"), "v1", "v1Soap",
       kContractNamespace, "urn:action", "https://127.0.0.1:8443/soap/v1.asmx"},
      {"ftp address is handed on for the caller to refuse", SimpleDescription("ftp://127.0.0.1/soap"), "v1",
       "v1Soap", kContractNamespace, "urn:action", "ftp://127.0.0.1/soap"},
      {"port without address", Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="tns:v1Soap"/>)")),
       "v1", "v1Soap", kContractNamespace, "urn:action", ""},
      {"address without location",
       Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="tns:v1Soap"><soap:address/></wsdl:port>)")),
       "v1", "v1Soap", kContractNamespace, "urn:action", ""},
      {"only a SOAP 1.2 address",
       Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="tns:v1Soap">)"
                                      R"(<soap12:address location="http://127.0.0.1:1/12"/></wsdl:port>)")),
       "v1", "v1Soap", kContractNamespace, "urn:action", ""},
      {"matching port without address is passed over",
       Definitions(kBinding + Service(R"(<wsdl:port name="v1Soap" binding="tns:v1Soap"/>)"
                                      R"(<wsdl:port name="v1Soap" binding="tns:none">)"
                                      R"(<soap:address location="http://127.0.0.1:1/second"/></wsdl:port>)")),
       "v1", "v1Soap", kContractNamespace, "urn:action", "http://127.0.0.1:1/second"},
      {"SOAP 1.2 port of the service description", testing::ReadDataFile("v1.wsdl"), "v1", "v1Soap12",
       kContractNamespace, kDefaultAction, ""},
      {"port name in capitals", testing::ReadDataFile("v1.wsdl"), "v1", "V1SOAP", kContractNamespace,
       kDefaultAction, ""},
      {"service name in capitals", testing::ReadDataFile("v1.wsdl"), "V1", "v1Soap", kContractNamespace,
       kDefaultAction, ""},
  };
}

TEST(WsdlLookupTest, LooksUpNamespaceActionAndEndpointOfTheCall) {
  testing::TempDir dir;
  int n = 0;
  for (const LookupCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The path is kept because the expected endpoint message quotes it.
    const std::string path = dir.Write("case" + std::to_string(n++) + ".wsdl", c.description);
    TWSDLItems items;
    items.SetLocation(path);
    items.SetService(c.service);
    items.SetPort(c.port);
    // The namespace lookup returns UTF-16, so it is converted before it is compared with the
    // table's UTF-8 text.
    EXPECT_EQ(Utf16ToUtf8(LookupOperationNamespace(items, kOp)), c.operationNamespace);
    EXPECT_EQ(LookupSoapAction(items, kOp), c.soapAction);
    // A row with an endpoint is finished here; the rest of the loop body belongs to rows that
    // expect a failure.
    if (!c.endpoint.empty()) {
      EXPECT_EQ(LookupEndpoint(items), c.endpoint);
      continue;
    }
    try {
      LookupEndpoint(items);
      // Records the failure and goes on, so the remaining rows still run; FAIL would leave the
      // test at the first one.
      ADD_FAILURE() << "endpoint found";
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message(), "Unable to retrieve the URL endpoint for Service/Port '" + c.service + "'/'" +
                                 c.port + "' from WSDL '" + path + "'");
      // The description came from a file and no HTTP reply was involved, so the status stays 0.
      EXPECT_EQ(e.StatusCode(), 0);
    }
  }
}

TEST(WsdlLookupTest, EveryOperationOfTheServiceDescriptionHasItsAction) {
  testing::TempDir dir;
  TWSDLItems items;
  // One object serves all operations, so the description is read once, at the first lookup.
  items.SetLocation(dir.Write("v1.wsdl", testing::ReadDataFile("v1.wsdl")));
  items.SetService("v1");
  items.SetPort("v1Soap");
  for (const OperationInfo& op : contract::Operations()) {
    SCOPED_TRACE(std::string(op.name));
    // The published description and the contract must agree on the action of each operation in the
    // contract's list. For GetStatusByApikey that is the namespace followed by the name.
    EXPECT_EQ(LookupSoapAction(items, op.name), contract::DefaultAction(op.name));
    EXPECT_EQ(LookupOperationNamespace(items, op.name), Utf8ToUtf16(contract::Namespace()));
  }
}

TEST(WsdlLookupTest, NonWsdlRootFailsEveryLookupAndStaysLoaded) {
  testing::TempDir dir;
  TWSDLItems items;
  // This page is well-formed, so it parses and counts as loaded. The failure comes later, when a
  // lookup finds a root that is not a WSDL definitions element.
  items.SetLocation(dir.Write("page.xml", "<html><body>maintenance</body></html>"));
  items.SetService("v1");
  items.SetPort("v1Soap");
  // The lambdas share one items object, so the second and third run on a document that is already
  // loaded and must fail in the same way as the first.
  const std::function<void()> lookups[] = {
      [&] { LookupOperationNamespace(items, kOp); },
      [&] { LookupSoapAction(items, kOp); },
      [&] { LookupEndpoint(items); },
  };
  for (const auto& lookup : lookups) {
    try {
      lookup();
      ADD_FAILURE() << "lookup succeeded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Interface not supported");
      // The handler above also accepts a transport error, which is derived from Exception, so the
      // kind is checked separately.
      EXPECT_EQ(dynamic_cast<const ESOAPHTTPException*>(&e), nullptr);
    }
    EXPECT_TRUE(items.Loaded());
  }
}

// The system always names service and port; the choice is for descriptions
// that leave no doubt.
TEST(WsdlLookupTest, ChoosesTheOnlyServiceAndPortWhenNoneIsNamed) {
  // A binding with an HTTP verb in place of SOAP operations. A port bound to it is not counted as
  // a candidate, which leaves v1Soap as the single choice in the first case.
  const std::string httpBinding =
      R"(<wsdl:binding name="v1HttpGet"><http:binding verb="GET"/></wsdl:binding>)";
  struct Case {
    std::string name;
    std::string body;
    std::string service;  // expected after the choice
    std::string port;
  };
  // A name is chosen when there is exactly one candidate. The full description has one service
  // with two SOAP ports, so the service is "v1" and the port stays empty. With two services
  // neither name is chosen, although each has a single port.
  const Case cases[] = {
      {"one SOAP port beside an HTTP GET port",
       kBinding + httpBinding +
           Service(R"(<wsdl:port name="v1Soap" binding="tns:v1Soap"><soap:address location="http://127.0.0.1:1/a"/></wsdl:port>)"
                   R"(<wsdl:port name="v1HttpGet" binding="tns:v1HttpGet"/>)"),
       "v1", "v1Soap"},
      {"two SOAP ports", testing::ReadDataFile("v1.wsdl"), "v1", ""},
      {"two services",
       Service(R"(<wsdl:port name="a"/>)") + R"(<wsdl:service name="v2"><wsdl:port name="b"/></wsdl:service>)", "",
       ""},
      {"no service", kBinding, "", ""},
  };
  testing::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The full description is already a complete document. Wrapped in a second root, its XML
    // declaration would stand in the middle of the text and the parse would fail.
    const std::string text = c.body.starts_with("<?xml") ? c.body : Definitions(c.body);
    TWSDLItems items;
    items.SetLocation(dir.Write("choice" + std::to_string(n++) + ".wsdl", text));
    EXPECT_EQ(items.Service(), "") << "nothing is chosen before the description is loaded";
    EXPECT_FALSE(items.Loaded());
    // The choice is made during the load, so it shows in Service and Port without any lookup.
    items.EnsureLoaded();
    EXPECT_EQ(items.Service(), c.service);
    EXPECT_EQ(items.Port(), c.port);
    // An empty port cannot lead to an address. For the two SOAP ports the message then reads
    // Service/Port 'v1'/'' with the empty name still in its quotes.
    if (c.port.empty()) {
      try {
        LookupEndpoint(items);
        ADD_FAILURE() << "endpoint found";
      } catch (const ESOAPHTTPException& e) {
        EXPECT_NE(std::string(e.what()).find("Service/Port '" + c.service + "'/'' from WSDL"), std::string::npos)
            << e.what();
      }
    } else {
      EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/a");
    }
  }
}

}  // namespace
}  // namespace tolumbra
