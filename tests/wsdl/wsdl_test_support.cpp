/*
 * Builds the WSDL texts and error strings that tests compare or load. SimpleDescription assembles
 * a binding and a service and hands them to Definitions for the root element, whereas
 * V1DescriptionWithEndpoint starts from a data file and swaps one address in it. Prepare sets up a
 * TWSDLItems for a lookup but leaves the lookup to the caller.
 */
#include "wsdl/wsdl_test_support.h"

#include "platform/exception.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tolumbra::testing {

// The two spaces before "Error" belong to the message, which is compared exactly.
std::string LoadError(std::string_view location, std::string_view inner) {
  return "Unable to load WSDL File/Location: " + std::string(location) + ".  Error [" + std::string(inner) + "]";
}

// Exceptions outside the Exception family, such as the std::runtime_error from ReadDataFile, are
// not turned into text and reach the caller.
std::string FailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ESOAPHTTPException& e) {
    return std::string("wrong kind: ") + e.what();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// Both arguments are inserted as they are, so they must already be well-formed XML.
std::string Definitions(std::string_view body, std::string_view extraRootAttributes) {
  std::string text =
      R"(<?xml version="1.0" encoding="utf-8"?>)"
      "\n"
      R"(<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"
      R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/")"
      R"( xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/")"
      R"( xmlns:http="http://schemas.xmlsoap.org/wsdl/http/")"
      R"( xmlns:tns="http://api.tolumbra.com/webservices/")"
      R"( targetNamespace="http://api.tolumbra.com/webservices/")";
  // The root tag is still open here; the space separates the extra attributes from
  // targetNamespace.
  if (!extraRootAttributes.empty()) {
    text += ' ';
    text += extraRootAttributes;
  }
  text += ">\n";
  text += body;
  text += "\n</wsdl:definitions>\n";
  return text;
}

std::string SimpleDescription(std::string_view endpoint, std::string_view operation,
                              std::string_view operationChildren) {
  std::string body = R"(<wsdl:binding name="v1Soap" type="tns:v1Soap"><wsdl:operation name=")";
  body += operation;
  body += R"(">)";
  body += operationChildren;
  body += R"(</wsdl:operation></wsdl:binding>)";
  body += R"(<wsdl:service name="v1"><wsdl:port name="v1Soap" binding="tns:v1Soap">)";
  body += R"(<soap:address location=")";
  body += endpoint;
  body += R"("/></wsdl:port></wsdl:service>)";
  return Definitions(body);
}

std::string DataPath(std::string_view name) {
  return (std::filesystem::path(TOLUMBRA_WSDL_TEST_DATA) / std::filesystem::path(name)).string();
}

std::string ReadDataFile(std::string_view name) {
  // Binary mode keeps the file's line endings unchanged.
  std::ifstream in(DataPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + std::string(name));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string V1DescriptionWithEndpoint(std::string_view endpoint) {
  std::string text = ReadDataFile("v1.wsdl");
  const std::string_view soap11 = R"(<soap:address location="https://api.tolumbra.com/soap/v1.asmx" />)";
  const size_t at = text.find(soap11);
  // The search text must match v1.wsdl to the character, including the space before the closing
  // slash. Throwing keeps a reformatted file from passing through with its published address.
  if (at == std::string::npos) throw std::runtime_error("v1.wsdl has no SOAP 1.1 address");
  text.replace(at, soap11.size(),
               std::string(R"(<soap:address location=")") + std::string(endpoint) + R"(" />)");
  return text;
}

void Prepare(TWSDLItems& items, const std::string& location, int timeLimitMs) {
  items.SetLocation(location);
  items.SetService("v1");
  items.SetPort("v1Soap");
  items.Loader().Timeout = std::chrono::milliseconds(timeLimitMs);
}

}  // namespace tolumbra::testing
