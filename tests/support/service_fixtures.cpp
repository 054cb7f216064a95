/*
 * Builds the XML texts that a SOAP service would send, namely a WSDL description, a result
 * envelope and a fault envelope, and picks the text of an element out of such a body. The builders
 * join strings without escaping, so callers pass text that is already valid XML. The functions
 * share no state and can be called in any order.
 */
#include "support/service_fixtures.h"

#include "contract/contract.h"

namespace tolumbra::testing {

std::string ServiceDescription(std::string_view endpoint, std::string_view targetNamespace) {
  std::string ns(targetNamespace);
  std::string d;
  d += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  d += "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
       "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
       "xmlns:tns=\"" + ns + "\" targetNamespace=\"" + ns + "\" "
       "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\n";
  d += "<wsdl:binding name=\"v1Soap\" type=\"tns:v1Soap\">"
       "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
  for (const auto& op : contract::Operations()) {
    std::string name(op.name);
    // The action is the namespace directly followed by the name, so the namespace must bring its
    // own separator: "urn:a:" and "Ping" give "urn:a:Ping".
    d += "<wsdl:operation name=\"" + name + "\"><soap:operation soapAction=\"" + ns + name +
         "\" style=\"document\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
         "<wsdl:output><soap:body use=\"literal\"/></wsdl:output></wsdl:operation>\n";
  }
  d += "</wsdl:binding>\n";
  d += "<wsdl:binding name=\"v1Soap12\" type=\"tns:v1Soap\">"
       "<soap12:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/></wsdl:binding>\n";
  // The second port's address is the endpoint with "12" appended, so "/v1.asmx" becomes
  // "/v1.asmx12".
  d += "<wsdl:service name=\"v1\">"
       "<wsdl:port name=\"v1Soap\" binding=\"tns:v1Soap\"><soap:address location=\"" +
       std::string(endpoint) + "\"/></wsdl:port>"
       "<wsdl:port name=\"v1Soap12\" binding=\"tns:v1Soap12\"><soap12:address location=\"" +
       std::string(endpoint) + "12\"/></wsdl:port></wsdl:service>\n";
  d += "</wsdl:definitions>\n";
  return d;
}

// resultXml goes in as markup, so it may hold child elements. The default namespace on the
// Response element also covers the result, status and statusmessage elements inside it, unless
// resultXml declares another.
std::string ResponseEnvelope(std::string_view operation, std::string_view resultXml, int status,
                             std::string_view statusText, std::string_view ns) {
  std::string op(operation);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
         op + "Response xmlns=\"" + std::string(ns) + "\"><" + op + "Result>" +
         std::string(resultXml) + "</" + op + "Result><status>" + std::to_string(status) +
         "</status><statusmessage>" + std::string(statusText) + "</statusmessage></" + op +
         "Response></soap:Body></soap:Envelope>";
}

// faultCode may use the soap prefix, as in "soap:Server", because the envelope binds it.
std::string FaultEnvelope(std::string_view faultCode, std::string_view faultString) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
         "<faultcode>" + std::string(faultCode) + "</faultcode><faultstring>" +
         std::string(faultString) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
}

// Matches the literal tag, so an element with attributes or a prefix is not found. The first match
// wins: "a" in "<a>1</a><a>2</a>" gives "1". Entities stay undecoded, and a missing element gives
// the same empty string as an empty one.
std::string ElementText(std::string_view body, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  size_t at = body.find(open);
  if (at == std::string_view::npos) return {};
  at += open.size();
  size_t end = body.find(close, at);
  if (end == std::string_view::npos) return {};
  return std::string(body.substr(at, end - at));
}

}  // namespace tolumbra::testing
