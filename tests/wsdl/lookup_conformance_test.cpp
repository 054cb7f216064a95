/*
 * Runs the loader and the lookups on description files written to a temporary directory, and
 * checks the values found and the service and port chosen. Binding, Port and Service build XML
 * fragments that nest into one another, and a definitions root encloses them. TempDir::Write gives
 * the location that a fresh TWSDLItems loads from. The first test names its service and port and
 * lets the lookups load the file; the others name neither and call EnsureLoaded, so that the
 * choice is the loader's own.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "platform/utf.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/wsdl_lookup.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Definitions;

// Must stay equal to the operation name written out in Binding, or the lookups have no operation
// to find.
constexpr std::string_view kOp = "GetStatusByApikey";

// The body namespace is fixed at "urn:described", the value the namespace lookup must return.
// Arguments go into the XML unescaped, here and in the helpers below, so they must already be
// valid as attribute text.
std::string Binding(std::string_view name, std::string_view action) {
  return R"(<wsdl:binding name=")" + std::string(name) + R"("><wsdl:operation name="GetStatusByApikey">)" +
         R"(<soap:operation soapAction=")" + std::string(action) + R"("/><wsdl:input>)" +
         R"(<soap:body use="literal" namespace="urn:described"/></wsdl:input></wsdl:operation></wsdl:binding>)";
}

// The binding is a qualified name, so its prefix has to be declared by the root around it: "tns"
// under Definitions, "b" under the root that one case writes itself.
std::string Port(std::string_view name, std::string_view binding, std::string_view endpoint) {
  return R"(<wsdl:port name=")" + std::string(name) + R"(" binding=")" + std::string(binding) + R"(">)" +
         R"(<soap:address location=")" + std::string(endpoint) + R"("/></wsdl:port>)";
}

// The ports argument is finished XML: one port, several joined together, or "" for a service
// without ports.
std::string Service(std::string_view name, std::string_view ports) {
  return R"(<wsdl:service name=")" + std::string(name) + R"(">)" + std::string(ports) + "</wsdl:service>";
}

// A namespace name only has to be a name: one that is not a valid URI is
// still a well-formed description, read like any other.
TEST(LookupConformanceTest, NamespaceNamesThatAreNotUrisStillGiveTheCallsValues) {
  struct Case {
    const char* name;
    std::string text;
  };
  // In the second row "b" is bound to the target namespace in other letter case, so "b:v1Soap"
  // reaches the binding only if blanks are accepted and case is ignored.
  const Case cases[] = {
      {"an unused declaration with a blank",
       Definitions(Binding("v1Soap", "urn:act") +
                       Service("v1", Port("v1Soap", "tns:v1Soap", "http://127.0.0.1:1/a")),
                   R"(xmlns:notes="urn:release notes")")},
      {"the binding's prefix bound to a target namespace with blanks",
       R"(<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"
       R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:b="urn:tolumbra web services")"
       R"( targetNamespace="URN:TOLUMBRA WEB SERVICES">)" +
           Binding("v1Soap", "urn:act") + Service("v1", Port("v1Soap", "b:v1Soap", "http://127.0.0.1:1/a")) +
           "</wsdl:definitions>"},
      {"a default namespace of one blank on documentation",
       Definitions(R"(<wsdl:documentation><note xmlns=" ">text</note></wsdl:documentation>)" +
                   Binding("v1Soap", "urn:act") +
                   Service("v1", Port("v1Soap", "tns:v1Soap", "http://127.0.0.1:1/a")))},
  };
  testing::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWSDLItems items;
    items.SetLocation(dir.Write("names" + std::to_string(n++) + ".wsdl", c.text));
    items.SetService("v1");
    items.SetPort("v1Soap");
    // An Exception from one of the lookups is recorded with its message against this row, and the
    // loop goes on to the next.
    try {
      EXPECT_EQ(Utf16ToUtf8(LookupOperationNamespace(items, kOp)), "urn:described");
      EXPECT_EQ(LookupSoapAction(items, kOp), "urn:act");
      EXPECT_EQ(LookupEndpoint(items), "http://127.0.0.1:1/a");
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Service and port are chosen only when exactly one name is collected; the
// same name met twice is two names, and nothing is chosen.
TEST(LookupConformanceTest, AServiceOrPortNameMetTwiceIsNotChosen) {
  const std::string binding = Binding("v1Soap", "urn:act");
  const std::string one = Port("v1Soap", "tns:v1Soap", "http://127.0.0.1:1/a");
  const std::string other = Port("v1Soap", "tns:v1Soap", "http://127.0.0.1:1/b");
  struct Case {
    const char* name;
    std::string body;
    std::string service;  // after the choice
    std::string port;
  };
  // The last row holds a single port in the whole body and still expects none: with two services
  // called "v1" no service is chosen, and so no port either.
  const Case cases[] = {
      {"one service, one port", binding + Service("v1", one), "v1", "v1Soap"},
      {"two services of one name", binding + Service("v1", one) + Service("v1", other), "", ""},
      {"two ports of one name", binding + Service("v1", one + other), "v1", ""},
      {"one port in each of two services of one name", binding + Service("v1", one) + Service("v1", ""), "",
       ""},
  };
  testing::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWSDLItems items;
    items.SetLocation(dir.Write("choice" + std::to_string(n++) + ".wsdl", Definitions(c.body)));
    items.EnsureLoaded();
    EXPECT_EQ(items.Service(), c.service);
    EXPECT_EQ(items.Port(), c.port);
  }
}

TEST(LookupConformanceTest, AServiceNamedInTheDescriptionAndInAnImportIsNotChosen) {
  testing::TempDir dir;
  const std::string port = Port("v1Soap", "tns:v1Soap", "http://127.0.0.1:1/a");
  dir.Write("same.wsdl", Definitions(Service("v1", port)));
  dir.Write("other.wsdl", Definitions(Service("v2", port)));
  struct Case {
    const char* import;
    std::string service;
  };
  // An import adds its services to those of the main file. "same.wsdl" gives v1 twice and
  // "other.wsdl" gives v1 and v2, two names each time, so nothing is chosen. The row without an
  // import leaves the single name v1.
  const Case cases[] = {{"same.wsdl", ""}, {"other.wsdl", ""}, {"", "v1"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import);
    const std::string import =
        *c.import ? R"(<wsdl:import location=")" + std::string(c.import) + R"("/>)" : std::string();
    // The import is a bare file name, which resolves because the main file is written to the same
    // directory.
    TWSDLItems items;
    items.SetLocation(dir.Write("main" + std::to_string(n++) + ".wsdl", Definitions(import + Service("v1", port))));
    items.EnsureLoaded();
    EXPECT_EQ(items.Service(), c.service);
  }
}

}  // namespace
}  // namespace tolumbra
