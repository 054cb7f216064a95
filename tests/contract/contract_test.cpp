// The contract's naming rules: the places where a typo would break the wire.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "contract/contract.h"
#include "contract/settings.h"

namespace tolumbra {
namespace {

// Matching on the wire is by exact letters, so this pins the count, the spelling and the shape
// shared by all twelve operations: inputs first, then status and statusmessage as the last two
// parameters.
TEST(ContractTest, OperationNamesKeepTheirExactLetterCase) {
  ASSERT_EQ(contract::Operations().size(), 12u);
  // The two names differ in the case of one letter, Apikey against ApiKey. Making them alike would
  // rename an operation.
  EXPECT_EQ(contract::Operation(OperationId::GetStatusByApikey).name, "GetStatusByApikey");
  EXPECT_EQ(contract::Operation(OperationId::RemainCreditByApiKey).name, "RemainCreditByApiKey");
  // Lookup is case-sensitive and gives null for a near miss.
  EXPECT_EQ(contract::FindOperation("RemainCreditByApikey"), nullptr);
  for (const auto& op : contract::Operations()) {
    SCOPED_TRACE(std::string(op.name));
    EXPECT_EQ(op.returnName, std::string(op.name) + "Result");
    // Stops the test here if the list is too short, since size() - 2 below is unsigned and would
    // wrap round to a huge index.
    ASSERT_GE(op.params.size(), 2u);
    const auto& status = op.params[op.params.size() - 2];
    const auto& text = op.params.back();
    EXPECT_EQ(status.name, "status");
    EXPECT_EQ(status.type, XsType::Int);
    EXPECT_EQ(status.direction, Direction::InOut);
    EXPECT_EQ(text.name, "statusmessage");
    EXPECT_EQ(text.type, XsType::String);
    EXPECT_EQ(text.direction, Direction::InOut);
    // Written as i + 2 < size() so that nothing is subtracted from an unsigned size. With four
    // parameters it checks 0 and 1 and leaves out the trailing pair.
    for (size_t i = 0; i + 2 < op.params.size(); ++i)
      EXPECT_EQ(op.params[i].direction, Direction::In);
  }
}

// Compares the whole string, so a reordered table, a missing name or a trailing semicolon fails.
TEST(ContractTest, ReturnNamesAreTheTableJoinedInOrder) {
  EXPECT_EQ(contract::ReturnNames(),
            "SendSimpleByApikeyResult;SendSimpleByLoginInfoResult;SendArrayByApikeyResult;"
            "SendArrayByLoginInfoResult;GetStatusByApikeyResult;GetStatusByLoginInfoResult;"
            "CancelByApikeyResult;CancelByLoginInfoResult;ReceiveByApikeyResult;"
            "ReceiveByLoginInfoResult;RemainCreditByApiKeyResult;RemainCreditByLoginInfoResult");
  // Unlike FindOperation, this check ignores letter case, but the Result suffix is still required.
  EXPECT_TRUE(contract::IsReturnName("sendsimplebyapikeyresult"));
  EXPECT_FALSE(contract::IsReturnName("SendSimpleByApikey"));
}

TEST(ContractTest, OnlyTheMessageOfTheFourSendsHasAnXmlNameOfItsOwn) {
  // Collects every parameter whose XML name differs. The set sorts its entries, so the comparison
  // doesn't depend on table order, and one extra rename fails it.
  std::set<std::string> renamed;
  for (const auto& op : contract::Operations())
    for (const auto& p : op.params)
      if (p.name != p.xmlName)
        renamed.insert(std::string(op.name) + "." + std::string(p.name) + "=" + std::string(p.xmlName));
  EXPECT_EQ(renamed, (std::set<std::string>{"SendArrayByApikey.message_=message",
                                            "SendArrayByLoginInfo.message_=message",
                                            "SendSimpleByApikey.message_=message",
                                            "SendSimpleByLoginInfo.message_=message"}));
}

TEST(ContractTest, ApiReceivePropertiesMapExactlyBothWays) {
  EXPECT_EQ(contract::PropertyXmlName("message_"), "message");
  EXPECT_EQ(contract::PropertyFromXmlName("message"), "message_");
  // Both directions match case exactly and answer an unknown name with an empty string.
  EXPECT_EQ(contract::PropertyFromXmlName("Message"), "");
  EXPECT_EQ(contract::PropertyXmlName("Message_"), "");
  std::string order;
  // A space follows each name, the last one too, which is why the expected text ends in a space.
  for (const auto& p : contract::ApiReceiveProperties()) order += std::string(p.xmlName) + " ";
  EXPECT_EQ(order, "messageid message sender receptor date ");
}

TEST(ContractTest, ActionsFollowTheNamespace) {
  Settings::Instance().SetServiceNamespace("http://api.tolumbra.com/webservices/");
  EXPECT_EQ(contract::DefaultAction("CancelByLoginInfo"),
            "http://api.tolumbra.com/webservices/CancelByLoginInfo");
  // The placeholder stays in the text as it is; only the namespace is put in front.
  EXPECT_EQ(contract::InterfaceAction(), "http://api.tolumbra.com/webservices/%operationName%");
  // Changing the namespace after an action has been built shows that actions are derived on each
  // call and not kept from the first.
  Settings::Instance().SetServiceNamespace("urn:other/");
  EXPECT_EQ(contract::DefaultAction("GetStatusByApikey"), "urn:other/GetStatusByApikey");
  Settings::Instance().SetServiceNamespace("http://api.tolumbra.com/webservices/");
}

TEST(ContractTest, TypeNamesResolveExactlyInTheServiceNamespace) {
  XsType t{};
  EXPECT_TRUE(contract::ResolveTypeName(contract::Namespace(), "ArrayOfLong", t));
  EXPECT_EQ(t, XsType::ArrayOfLong);
  EXPECT_FALSE(contract::ResolveTypeName(contract::Namespace(), "arrayoflong", t));
  // Namespaces are compared as plain text, so even a host name in another letter case doesn't
  // match.
  EXPECT_FALSE(contract::ResolveTypeName("http://API.tolumbra.com/webservices/", "ArrayOfLong", t));
  EXPECT_EQ(contract::ArrayItemName(XsType::ArrayOfString), "string");
  EXPECT_EQ(contract::ArrayItemName(XsType::ArrayOfLong), "long");
  EXPECT_EQ(contract::ArrayItemName(XsType::ArrayOfInt), "int");
}

TEST(SettingsTest, DefaultAddressesFollowTheServiceUrl) {
  auto& s = Settings::Instance();
  // The settings object is shared, so the address found on entry is put back before the test ends.
  const std::string saved = s.ServiceUrl();
  s.SetServiceUrl("http://127.0.0.1:8731/");
  EXPECT_EQ(s.DefaultDescriptionLocation(), "http://127.0.0.1:8731/soap/v1.asmx?wsdl");
  EXPECT_EQ(s.DefaultEndpoint(), "http://127.0.0.1:8731/soap/v1.asmx");
  s.SetServiceUrl(saved);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(saved.rfind("https://", 0), 0u);  // the built-in default never sends the key in clear
}

}  // namespace
}  // namespace tolumbra
