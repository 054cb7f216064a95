#include <gtest/gtest.h>

#include <string>

#include "contract/contract.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "soap/response_reader.h"

namespace tolumbra {
namespace {

// The answer's own XML declaration, if any, decides nothing about the text
// that markup carries: an answer without one is UTF-8 all the same.
const char* const kDeclarations[] = {"", "<?xml version=\"1.0\"?>",
                                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>"};

std::string Answer(std::string_view declaration, std::string_view body) {
  return std::string(declaration) +
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
         std::string(body) + "</soap:Body></soap:Envelope>";
}

// Reads one answer to RemainCreditByApiKey and hands back the error it raised.
template <typename Error>
Error ReadFailing(const std::string& body) {
  const OperationInfo& op = *contract::FindOperation("RemainCreditByApiKey");
  int64_t credit = 0;
  int32_t status = 0;
  std::u16string apikey = u"k", statusmessage;
  const ValueRef params[] = {&apikey, &status, &statusmessage};
  try {
    ReadResponse(body, op, &credit, params);
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error of the expected kind";
  return Error(std::string());
}

TEST(SoapConformanceTest, FaultDetailKeepsItsCharactersAsWritten) {
  // "Error" in Persian, once as UTF-8 and once as character references.
  const std::string detail =
      "<detail><error message=\"\xD8\xAE\xD8\xB7\xD8\xA7\" code=\"&#x62E;&#x637;&#x627;\">"
      "\xD8\xAE\xD8\xB7\xD8\xA7</error></detail>";
  const std::u16string expected =
      u"<detail><error message=\"\u062E\u0637\u0627\" code=\"\u062E\u0637\u0627\">\u062E\u0637\u0627</error>"
      u"</detail>";
  for (const char* declaration : kDeclarations) {
    SCOPED_TRACE(declaration);
    const auto fault = ReadFailing<ERemotableException>(
        Answer(declaration, "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>x</faultstring>" +
                                detail + "</soap:Fault>"));
    EXPECT_EQ(fault.FaultDetail(), expected) << Utf16ToUtf8(fault.FaultDetail());
  }
}

TEST(SoapConformanceTest, MissingReturnElementQuotesTheResponseElementAsWritten) {
  for (const char* declaration : kDeclarations) {
    SCOPED_TRACE(declaration);
    const auto error = ReadFailing<ESOAPDomConvertError>(
        Answer(declaration, "<R note=\"\xD8\xB3\"><status>1</status><statusmessage>\xD8\xB3</statusmessage></R>"));
    EXPECT_STREQ(error.what(),
                 "SOAP Response Packet: result element expected, received \"<R note=\"\xD8\xB3\">"
                 "<status>1</status><statusmessage>\xD8\xB3</statusmessage></R>\"");
  }
}

}  // namespace
}  // namespace tolumbra
