/*
 * Parses small WSDL texts with DescriptionModel::Parse and reads back the services, ports,
 * bindings and operations that the model kept. The input is a body wrapped by Definitions, the
 * data file v1.wsdl, or a bare root element. Most tests walk a table of cases in one loop, with
 * SCOPED_TRACE naming the row that failed. Nothing is fetched and no import is followed here, so a
 * failure points at parsing or name matching rather than at loading.
 */
#include "wsdl/description_model.h"

#include <gtest/gtest.h>

#include "platform/exception.h"
#include "wsdl/wsdl_test_support.h"

namespace tolumbra::wsdl {
namespace {

using testing::Definitions;

TEST(DescriptionModelTest, NamesMatchByLocalPartThenPrefixThenNamespace) {
  // The root gets extra prefixes: "up" is the target namespace in capitals, and "other" and
  // "other2" differ from each other only in letter case. The rows can thus show that namespaces
  // compare without regard to case while local parts do not.
  const DescriptionModel model = DescriptionModel::Parse(Definitions(
      "", R"(xmlns:up="HTTP://API.TOLUMBRA.COM/WEBSERVICES/" xmlns:other="urn:other" xmlns:other2="urn:OTHER")"));
  struct Case {
    std::string_view descriptionName;
    std::string_view wanted;
    bool matches;
  };
  // An unprefixed name is expected to count as one in the target namespace. So "v1Soap" matches
  // "tns:v1Soap" but not "other:v1Soap", where the target namespace meets "urn:other".
  const Case cases[] = {
      {"v1", "v1", true},
      {"v1", "V1", false},                // local parts keep their letter case
      {"v1Soap", "tns:v1Soap", true},     // tns is the target namespace
      {"tns:v1Soap", "v1Soap", true},
      {"v1Soap", "up:v1Soap", true},      // the same namespace in other letters
      {"v1Soap", "other:v1Soap", false},
      {"other:v1Soap", "other2:v1Soap", true},
      {"other:v1Soap", "other:v1Soap", true},
      {"x:v1Soap", "x:v1Soap", true},     // equal prefixes match unresolved
      {"x:v1Soap", "y:v1Soap", true},     // both undeclared: both ""
      {"x:v1Soap", "v1Soap", false},      // "" against the target namespace
      {"tns:v1Soap", "tns:v1Soap12", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.descriptionName) + " ~ " + std::string(c.wanted));
    EXPECT_EQ(model.NamesMatch(c.descriptionName, c.wanted), c.matches);
  }
}

TEST(DescriptionModelTest, KeepsTheServiceDescriptionsServicesPortsAndBindings) {
  const DescriptionModel model = DescriptionModel::Parse(testing::ReadDataFile("v1.wsdl"));
  ASSERT_TRUE(model.IsDefinitions());
  EXPECT_EQ(model.PrefixNamespace("tns"), "http://api.tolumbra.com/webservices/");
  EXPECT_TRUE(model.Imports().empty());

  // The size checks here are ASSERTs because the lines after them index into the vectors; a wrong
  // count ends the test before an element that does not exist is read.
  ASSERT_EQ(model.Services().size(), 1u);
  const ServiceItem& service = model.Services()[0];
  EXPECT_EQ(service.name, "v1");
  ASSERT_EQ(service.ports.size(), 2u);
  EXPECT_EQ(service.ports[0].name, "v1Soap");
  EXPECT_EQ(service.ports[0].binding, "tns:v1Soap");
  EXPECT_TRUE(service.ports[0].hasAddress);
  EXPECT_EQ(service.ports[0].addressLocation, "https://api.tolumbra.com/soap/v1.asmx");
  EXPECT_EQ(service.ports[1].name, "v1Soap12");
  EXPECT_FALSE(service.ports[1].hasAddress) << "a SOAP 1.2 address is not recognised";

  ASSERT_EQ(model.Bindings().size(), 2u);
  // Both bindings are expected to list their operations in the same order, which lets one fixed
  // index serve for each of them.
  for (const BindingItem& binding : model.Bindings()) {
    SCOPED_TRACE(binding.name);
    ASSERT_EQ(binding.operations.size(), 12u);
    EXPECT_EQ(binding.operations[4].name, "GetStatusByApikey");
  }
  // Binding 0 is the SOAP 1.1 one and binding 1 the SOAP 1.2 one. The same operation is compared
  // in both: the SOAP 1.2 binding keeps its operations, but their action stays empty.
  const BindingOperationItem& soap11 = model.Bindings()[0].operations[10];
  EXPECT_EQ(soap11.name, "RemainCreditByApiKey");
  EXPECT_EQ(soap11.soapAction, "http://api.tolumbra.com/webservices/RemainCreditByApiKey");
  EXPECT_TRUE(soap11.hasInput);
  EXPECT_EQ(model.Bindings()[1].operations[10].soapAction, "") << "SOAP 1.2 operation not recognised";
}

// Each element counts only where the recognition rules place it.
TEST(DescriptionModelTest, RecognisesElementsOnlyInTheirPlaceAndNamespace) {
  struct Case {
    std::string_view name;
    std::string body;
    // The form is S(service), P(port@address), B(binding:verb) and O(operation!action), the last
    // ending in "#" and the body namespace when there is an input, or in "-" when there is none. A
    // port without an address is left out.
    std::string_view expected;  // services/ports/addresses and bindings/operations, summarised
  };
  // Where an element is repeated, the first one counts. In "B(b:GET)O(op!act#urn:first)" the verb
  // POST, the action "second", the namespace "urn:second" and the whole second input leave no
  // trace.
  const Case cases[] = {
      {"service in another namespace", R"(<x:service xmlns:x="urn:x" name="v1"/>)", ""},
      {"unprefixed service without a namespace", R"(<service name="v1"/>)", ""},
      {"service of the root namespace written in capitals",
       R"(<w:service xmlns:w="HTTP://SCHEMAS.XMLSOAP.ORG/WSDL/" name="v1"/>)", "S(v1)"},
      {"service nested below another element",
       R"(<wsdl:documentation><wsdl:service name="v1"/></wsdl:documentation>)", ""},
      {"port in the SOAP namespace", R"(<wsdl:service name="v1"><soap:port name="p"/></wsdl:service>)",
       "S(v1)"},
      {"first SOAP address wins, SOAP 1.2 ignored",
       R"(<wsdl:service name="v1"><wsdl:port name="p"><soap12:address location="a12"/>)"
       R"(<soap:address location="a11"/><soap:address location="a11b"/></wsdl:port></wsdl:service>)",
       "S(v1)P(p@a11)"},
      {"address without location",
       R"(<wsdl:service name="v1"><wsdl:port name="p"><soap:address/></wsdl:port></wsdl:service>)",
       "S(v1)P(p@)"},
      {"address in capitals of the SOAP namespace",
       R"(<wsdl:service name="v1"><wsdl:port name="p"><a:address xmlns:a="HTTP://schemas.xmlsoap.org/wsdl/SOAP/" location="u"/></wsdl:port></wsdl:service>)",
       "S(v1)P(p@u)"},
      {"binding operation with SOAP action, input body namespace and HTTP verb",
       R"(<wsdl:binding name="b"><http:binding verb="GET"/><http:binding verb="POST"/>)"
       R"(<wsdl:operation name="op"><soap:operation soapAction="act"/><soap:operation soapAction="second"/>)"
       R"(<wsdl:input><soap:body namespace="urn:first"/><soap:body namespace="urn:second"/></wsdl:input>)"
       R"(<wsdl:input><soap:body namespace="urn:other-input"/></wsdl:input></wsdl:operation></wsdl:binding>)",
       "B(b:GET)O(op!act#urn:first)"},
      {"body outside the input and SOAP 1.2 operation",
       R"(<wsdl:binding name="b"><wsdl:operation name="op"><soap12:operation soapAction="x"/>)"
       R"(<soap:body namespace="urn:misplaced"/><wsdl:output><soap:body namespace="urn:out"/></wsdl:output>)"
       R"(</wsdl:operation></wsdl:binding>)",
       "B(b:)O(op!-)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DescriptionModel model = DescriptionModel::Parse(Definitions(c.body));
    std::string summary;
    for (const ServiceItem& s : model.Services()) {
      summary += "S(" + s.name + ")";
      for (const PortItem& p : s.ports)
        if (p.hasAddress) summary += "P(" + p.name + "@" + p.addressLocation + ")";
    }
    for (const BindingItem& b : model.Bindings()) {
      summary += "B(" + b.name + ":" + b.httpVerb + ")";
      for (const BindingOperationItem& op : b.operations) {
        summary += "O(" + op.name + "!" + op.soapAction;
        // "-" differs from a bare "#", which would mean an input whose body namespace is empty. In
        // "B(b:)O(op!-)" the verb and the action are empty and no input was found.
        summary += op.hasInput ? "#" + op.bodyNamespace : "-";
        summary += ")";
      }
    }
    EXPECT_EQ(summary, c.expected);
  }
}

// Each root misses one condition: no namespace, the wrong namespace, a capital D in the local
// name, or another element altogether. Parse still has to return a model for them, since
// IsDefinitions is what reports the mismatch. The last check shows that capitals in the namespace
// do no harm.
TEST(DescriptionModelTest, OtherRootsAreNotDefinitions) {
  const std::string_view roots[] = {
      R"(<definitions/>)",
      R"(<w:definitions xmlns:w="http://schemas.xmlsoap.org/wsdl/soap/"/>)",
      R"(<w:Definitions xmlns:w="http://schemas.xmlsoap.org/wsdl/"/>)",
      R"(<html><body>Service unavailable</body></html>)",
  };
  for (std::string_view root : roots) {
    SCOPED_TRACE(std::string(root));
    EXPECT_FALSE(DescriptionModel::Parse(root).IsDefinitions());
  }
  EXPECT_TRUE(DescriptionModel::Parse(R"(<definitions xmlns="HTTP://schemas.xmlsoap.org/WSDL/"/>)").IsDefinitions());
}

}  // namespace
}  // namespace tolumbra::wsdl
