// The outline of a description's operations: the chosen port's binding, its
// port type's input messages and their parts, and the schema elements those
// name, found in the description and in what it imports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/contract.h"
#include "wsdl/operation_outline.h"
#include "wsdl_test_support.h"

namespace tolumbra {
namespace {

using testing::Definitions;

// "Op(name type, ...)" for each operation.
std::vector<std::string> Shown(const std::vector<OperationOutline>& outlines) {
  std::vector<std::string> shown;
  for (const auto& op : outlines) {
    std::string text = op.name + "(";
    // The conditional puts the separator before each parameter but the first, so two parameters
    // give "Rpc(a xs:int, b xs:string)" and an operation without parameters gives "Bare()".
    for (size_t i = 0; i < op.parameters.size(); ++i)
      text += (i ? ", " : "") + op.parameters[i].name + " " + op.parameters[i].type;
    shown.push_back(text + ")");
  }
  return shown;
}

// The port points at tns:B, which this fragment does not define. The last test loads the fragment
// alone for that reason; the others add kBinding.
const std::string kService =
    R"(<wsdl:service name="v1"><wsdl:port name="v1Soap" binding="tns:B">)"
    R"(<soap:address location="http://127.0.0.1:1/a"/></wsdl:port></wsdl:service>)";
// The operations stand here in the same order as in the port type and in kExpected, which is
// compared as an ordered list.
const std::string kBinding =
    R"(<wsdl:binding name="B" type="tns:P"><soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>)"
    R"(<wsdl:operation name="Doc"/><wsdl:operation name="Rpc"/><wsdl:operation name="Bare"/></wsdl:binding>)";
// Three shapes of input: Doc has one part that names a schema element, so its parameters are the
// children of that element; Rpc has typed parts that are themselves the parameters; Bare has no
// input message and so no parameters.
const std::string kPortType =
    R"(<wsdl:portType name="P"><wsdl:operation name="Doc"><wsdl:input message="tns:DocIn"/></wsdl:operation>)"
    R"(<wsdl:operation name="Rpc"><wsdl:input message="tns:RpcIn"/></wsdl:operation>)"
    R"(<wsdl:operation name="Bare"/></wsdl:portType>)"
    R"(<wsdl:message name="DocIn"><wsdl:part name="parameters" element="tns:Doc"/></wsdl:message>)"
    R"(<wsdl:message name="RpcIn"><wsdl:part name="a" type="xs:int"/><wsdl:part name="b" type="xs:string"/></wsdl:message>)";
// The schema's own prefix is not the description's: its namespace decides.
const std::string kTypes =
    R"(<wsdl:types><x:schema xmlns:x="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t">)"
    R"(<x:element name="Doc"><x:complexType><x:sequence><x:element name="apikey" type="x:string"/>)"
    R"(<x:element name="n" type="x:long"/></x:sequence></x:complexType></x:element>)"
    R"(<x:element name="Other"/></x:schema></wsdl:types>)";
// Types keep the prefix written where they were found: x:string comes from the schema, xs:int from
// a message part. The schema's element Other belongs to no message and must not show up.
const std::vector<std::string> kExpected = {"Doc(apikey x:string, n x:long)", "Rpc(a xs:int, b xs:string)",
                                            "Bare()"};

TEST(OperationOutline, ReadsBindingPortTypeMessagesAndSchemaWhereverTheyStand) {
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::string main, imported;  // imported: empty for none
  };
  // The second case leaves only the binding and the service in the main document, so the lookup
  // has to cross into the import for the port type, the messages and the schema.
  const Case cases[] = {
      {"one document", Definitions(kTypes + kPortType + kBinding + kService), ""},
      {"port type and types imported", Definitions(R"(<wsdl:import location="parts.wsdl"/>)" + kBinding + kService),
       Definitions(kTypes + kPortType)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the second case's parts.wsdl away from the first case's
    // main.wsdl.
    const std::string folder = "case" + std::to_string(n++);
    // The import's location is relative, so the part goes beside main.wsdl, and it must be there
    // before LookupOperations reads the description.
    if (!c.imported.empty()) dir.Write(folder + "/parts.wsdl", c.imported);
    TWSDLItems items;
    testing::Prepare(items, dir.Write(folder + "/main.wsdl", c.main));
    EXPECT_EQ(Shown(LookupOperations(items)), kExpected);
  }
}

TEST(OperationOutline, TheServicesDescriptionListsTheContractsOperations) {
  TWSDLItems items;
  testing::Prepare(items, testing::DataPath("v1.wsdl"));
  const auto outlines = LookupOperations(items);
  // This has to be an ASSERT: the loop below uses the same index for both lists and would run past
  // the end of the shorter one.
  ASSERT_EQ(outlines.size(), contract::Operations().size());
  for (size_t i = 0; i < outlines.size(); ++i) EXPECT_EQ(outlines[i].name, contract::Operations()[i].name);
  EXPECT_EQ(Shown(outlines)[10], "RemainCreditByApiKey(apikey s:string, status s:int, statusmessage s:string)");
}

TEST(OperationOutline, APortWithoutABindingFailsNamingServiceAndPort) {
  testing::TempDir dir;
  TWSDLItems items;
  // With only the service in the document, the port's tns:B leads nowhere. The location is kept
  // because the message quotes it.
  const std::string location = dir.Write("d.wsdl", Definitions(kService));
  testing::Prepare(items, location);
  EXPECT_EQ(testing::FailureOf([&] { LookupOperations(items); }),
            "No binding for Service/Port 'v1'/'v1Soap' in WSDL '" + location + "'");
}

}  // namespace
}  // namespace tolumbra
