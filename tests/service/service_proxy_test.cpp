// The factory: how CreateServiceProxy configures a proxy in each mode.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contract/settings.h"
#include "invoke/http_rio.h"
#include "platform/exception.h"
#include "service/service_proxy.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra {
namespace {

TEST(ServiceProxyTest, FactoryConfiguresEachMode) {
  testing::FixtureServer server;
  Settings::Instance().SetServiceNamespace(std::string(testing::kServiceNamespace));
  Settings::Instance().SetServiceUrl("http://127.0.0.1:9");
  auto rio = std::make_shared<THTTPRIO>();
  CreateServiceProxy(true, {}, rio);
  EXPECT_EQ(rio->WSDLLocation(), "http://127.0.0.1:9/soap/v1.asmx?wsdl");
  EXPECT_EQ(rio->Service(), "v1");
  EXPECT_EQ(rio->Port(), "v1Soap");
  EXPECT_TRUE(rio->HTTPWebNode().UseUTF8InHeader);
  EXPECT_EQ(rio->URL(), "");
  // Bound to the contract: document style, no literal parameters.
  const ConverterOptions expected{ConverterOption::soSendMultiRefObj, ConverterOption::soTryAllSchema,
                                  ConverterOption::soRootRefNodesToBody, ConverterOption::soCacheMimeResponse,
                                  ConverterOption::soUTF8EncodeXML, ConverterOption::soDocument};
  EXPECT_EQ(rio->Converter().Options, expected);

  auto direct = std::make_shared<THTTPRIO>();
  CreateServiceProxy(false, {}, direct);
  EXPECT_EQ(direct->URL(), "http://127.0.0.1:9/soap/v1.asmx");
  EXPECT_FALSE(direct->HTTPWebNode().UseUTF8InHeader);
  EXPECT_EQ(direct->WSDLLocation(), "");

  try {
    CreateServiceProxy(false, "ftp://host/x");
    FAIL() << "no error";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_STREQ(e.what(), "Invalid url 'ftp://host/x' - only supports 'http' and 'https' schemes");
  }
  EXPECT_EQ(server.RequestCount(), 0u);  // the factory never touches the network
  Settings::Instance().SetServiceUrl("https://api.tolumbra.com");
}

}  // namespace
}  // namespace tolumbra
