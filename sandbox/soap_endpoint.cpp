#include "sandbox/soap_endpoint.h"

#include <charconv>
#include <type_traits>
#include <vector>
#include <variant>

#include "platform/code_page.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "sandbox/xml_text.h"
#include "service/contract.h"

namespace tolumbra::sandbox {

namespace {

constexpr std::string_view kSoap12EnvelopeNamespace = "http://www.w3.org/2003/05/soap-envelope";

// A request the sandbox cannot read; becomes a soap:Client Fault.
class RequestError final : public Exception {
 public:
  using Exception::Exception;
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Decimal only, as XML Schema writes integers; surrounding white space is
// allowed.
bool ParseDecimal(std::string_view text, int bits, int64_t& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  if (bits < 64) {
    const int64_t limit = int64_t{1} << (bits - 1);
    if (value < -limit || value >= limit) return false;
  }
  return true;
}

// The parameters of one request, read by their XML element names.
class Arguments final {
 public:
  Arguments(xml::Node operation, const OperationInfo& info) : operation_(operation), info_(info) {}

  std::u16string Text(std::string_view name) const {
    xml::Node element = Find(name);
    try {
      return Utf8ToUtf16(element.StrictText());
    } catch (const EXMLDocError&) {
      throw RequestError("Parameter " + Quoted(name) + " must hold text only");
    }
  }

  int64_t Integer(std::string_view name, int bits) const {
    return ParseItem(Find(name), name, bits);
  }

  ArrayOfString Strings(std::string_view name) const {
    ArrayOfString items;
    for (xml::Node item : Items(name)) {
      try {
        items.push_back(Utf8ToUtf16(item.StrictText()));
      } catch (const EXMLDocError&) {
        throw RequestError("Items of parameter " + Quoted(name) + " must hold text only");
      }
    }
    return items;
  }

  template <class T>
  std::vector<T> Integers(std::string_view name) const {
    std::vector<T> items;
    for (xml::Node item : Items(name))
      items.push_back(static_cast<T>(ParseItem(item, name, static_cast<int>(sizeof(T) * 8))));
    return items;
  }

  Caller Who() const {
    for (const auto& p : info_.params)
      if (p.xmlName == "apikey") return Caller::ByApiKey(Text("apikey"));
    return Caller::ByLoginInfo(Text("userName"), Text("password"));
  }

 private:
  xml::Node Find(std::string_view name) const {
    for (xml::Node child = operation_.FirstChildElement(); child;
         child = child.NextSiblingElement())
      if (child.LocalName() == name) return child;
    throw RequestError("Parameter " + Quoted(name) + " of " + std::string(info_.name) +
                       " is missing");
  }

  std::vector<xml::Node> Items(std::string_view name) const {
    xml::Node array = Find(name);
    std::vector<xml::Node> items;
    for (xml::Node child = array.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement())
        throw RequestError("Parameter " + Quoted(name) + " must hold one element per item");
      items.push_back(child);
    }
    return items;
  }

  static int64_t ParseItem(xml::Node element, std::string_view name, int bits) {
    std::string text;
    try {
      text = element.StrictText();
    } catch (const EXMLDocError&) {
      throw RequestError("Parameter " + Quoted(name) + " must hold an integer");
    }
    int64_t value = 0;
    if (!ParseDecimal(text, bits, value))
      throw RequestError("Parameter " + Quoted(name) + " is not a valid " +
                         std::to_string(bits) + "-bit integer: " + Quoted(text));
    return value;
  }

  xml::Node operation_;
  const OperationInfo& info_;
};

// What an operation answers: its status and the markup of its result's content.
struct Outcome {
  ServiceStatus status;
  std::string result;
};

template <class T>
void AppendItems(std::string& out, std::string_view item, const std::vector<T>& values) {
  for (T v : values) {
    out += '<';
    out += item;
    out += '>';
    out += IntegerText(v);
    out += "</";
    out += item;
    out += '>';
  }
}

void AppendField(std::string& out, std::string_view name, const std::string& markup) {
  out += '<';
  out += name;
  out += '>';
  out += markup;
  out += "</";
  out += name;
  out += '>';
}

std::string Escaped16(std::u16string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

template <class T>
Outcome Markup(const Reply<T>& reply) {
  std::string out;
  if constexpr (std::is_same_v<T, int64_t>) {
    out = IntegerText(reply.result);
  } else if constexpr (std::is_same_v<T, ArrayOfLong>) {
    AppendItems(out, contract::ArrayItemName(XsType::ArrayOfLong), reply.result);
  } else if constexpr (std::is_same_v<T, ArrayOfInt>) {
    AppendItems(out, contract::ArrayItemName(XsType::ArrayOfInt), reply.result);
  } else {
    static_assert(std::is_same_v<T, ArrayOfApiReceive>);
    for (const ApiReceive& r : reply.result) {
      std::string record;
      AppendField(record, contract::PropertyXmlName("messageid"), IntegerText(r.messageid));
      AppendField(record, contract::PropertyXmlName("message_"), Escaped16(r.message_));
      AppendField(record, contract::PropertyXmlName("sender"), Escaped16(r.sender));
      AppendField(record, contract::PropertyXmlName("receptor"), Escaped16(r.receptor));
      AppendField(record, contract::PropertyXmlName("date"), IntegerText(r.date));
      AppendField(out, contract::ArrayItemName(XsType::ArrayOfApiReceive), record);
    }
  }
  return {reply.status, std::move(out)};
}

using Handler = Outcome (*)(SandboxState&, const Arguments&);

// Parameters are read in declared order, so the first malformed one is named.
Outcome SendSimple(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  const auto sender = a.Text("sender");
  const auto message = a.Text("message");
  const auto receptor = a.Strings("receptor");
  const auto unixdate = a.Integer("unixdate", 64);
  const auto msgmode = static_cast<int32_t>(a.Integer("msgmode", 32));
  return Markup(s.SendSimple(who, sender, message, receptor, unixdate, msgmode));
}
Outcome SendArray(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  const auto sender = a.Strings("sender");
  const auto message = a.Strings("message");
  const auto receptor = a.Strings("receptor");
  const auto unixdate = a.Integer("unixdate", 64);
  const auto msgmode = a.Integers<int32_t>("msgmode");
  return Markup(s.SendArray(who, sender, message, receptor, unixdate, msgmode));
}
Outcome GetStatus(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  return Markup(s.GetStatus(who, a.Integers<int64_t>("messageid")));
}
Outcome Cancel(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  return Markup(s.Cancel(who, a.Integers<int64_t>("messageid")));
}
Outcome Receive(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  const auto lineNumber = a.Text("lineNumber");
  const auto isread = static_cast<int16_t>(a.Integer("isread", 16));
  return Markup(s.Receive(who, lineNumber, isread));
}
Outcome RemainCredit(SandboxState& s, const Arguments& a) {
  return Markup(s.RemainCredit(a.Who()));
}

struct Route {
  std::string_view operation;
  Handler handler;
};
// Each operation by API key and by login info reads its caller through
// Arguments::Who, so one handler serves both.
constexpr Route kRoutes[] = {
    {"SendSimpleByApikey", SendSimple},     {"SendSimpleByLoginInfo", SendSimple},
    {"SendArrayByApikey", SendArray},       {"SendArrayByLoginInfo", SendArray},
    {"GetStatusByApikey", GetStatus},       {"GetStatusByLoginInfo", GetStatus},
    {"CancelByApikey", Cancel},             {"CancelByLoginInfo", Cancel},
    {"ReceiveByApikey", Receive},           {"ReceiveByLoginInfo", Receive},
    {"RemainCreditByApiKey", RemainCredit}, {"RemainCreditByLoginInfo", RemainCredit},
};

Handler FindHandler(std::string_view operation) {
  for (const auto& route : kRoutes)
    if (route.operation == operation) return route.handler;
  return nullptr;
}

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
constexpr std::string_view kEnvelopeEnd = "</soap:Body></soap:Envelope>";

std::string ResponseDocument(const OperationInfo& op, const std::string& ns,
                             const Outcome& outcome) {
  std::string out(kEnvelopeStart);
  out += '<';
  out += op.name;
  out += "Response xmlns=\"";
  AppendEscaped(out, std::string_view(ns));
  out += "\">";
  AppendField(out, op.returnName, outcome.result);
  AppendField(out, "status", IntegerText(StatusCode(outcome.status)));
  std::string text;
  AppendEscaped(text, StatusText(outcome.status));
  AppendField(out, "statusmessage", text);
  out += "</";
  out += op.name;
  out += "Response>";
  out += kEnvelopeEnd;
  return out;
}

// The operation element of a readable request, or a RequestError.
xml::Node OperationElement(const xml::Document& document) {
  xml::Node envelope = document.Root();
  if (!envelope) throw RequestError("The request holds no document element");
  if (envelope.LocalName() != "Envelope" ||
      envelope.NamespaceUri() != contract::kSoapEnvelopeNamespace) {
    if (envelope.LocalName() == "Envelope" && envelope.NamespaceUri() == kSoap12EnvelopeNamespace)
      throw RequestError("SOAP 1.2 envelopes are not accepted; send a SOAP 1.1 envelope");
    throw RequestError("The request is not a SOAP 1.1 Envelope");
  }
  for (xml::Node child = envelope.FirstChildElement(); child; child = child.NextSiblingElement()) {
    if (child.LocalName() != "Body" || child.NamespaceUri() != contract::kSoapEnvelopeNamespace)
      continue;
    xml::Node operation = child.FirstChildElement();
    if (!operation) throw RequestError("The SOAP Body holds no operation");
    return operation;
  }
  throw RequestError("The envelope holds no SOAP Body");
}

std::string_view Unquoted(std::string_view action) {
  action = Trim(action);
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
    action = action.substr(1, action.size() - 2);
  return action;
}

}  // namespace

std::string FaultDocument(std::string_view faultCode, std::string_view faultString) {
  std::string out(kEnvelopeStart);
  out += "<soap:Fault><faultcode>";
  AppendEscaped(out, faultCode);
  out += "</faultcode><faultstring>";
  AppendEscaped(out, faultString);
  out += "</faultstring></soap:Fault>";
  out += kEnvelopeEnd;
  return out;
}

SoapEndpoint::SoapEndpoint(SandboxState& state, std::string serviceNamespace)
    : state_(state), serviceNamespace_(std::move(serviceNamespace)) {}

SoapAnswer SoapEndpoint::Answer(std::string_view request,
                                std::string_view soapAction) const noexcept {
  try {
    try {
      xml::Document document = [&] {
        try {
          return xml::Document::Parse(request);
        } catch (const EDOMParseError& e) {
          throw RequestError(std::string("The request is not well-formed XML: ") + e.what());
        }
      }();
      xml::Node element = OperationElement(document);
      const std::string name(element.LocalName());
      const OperationInfo* op = contract::FindOperation(name);
      Handler handler = FindHandler(name);
      if (!op || !handler) throw RequestError("Unknown operation " + Quoted(name));
      if (element.NamespaceUri() != serviceNamespace_)
        throw RequestError("Operation " + Quoted(name) + " must be in the namespace " +
                           Quoted(serviceNamespace_) + ", not " +
                           Quoted(element.NamespaceUri()));
      const std::string_view action = Unquoted(soapAction);
      if (!action.empty() && !action.ends_with(name))
        throw RequestError("SOAPAction " + Quoted(action) + " does not name operation " +
                           Quoted(name));
      const Outcome outcome = handler(state_, Arguments(element, *op));
      return {200, ResponseDocument(*op, serviceNamespace_, outcome)};
    } catch (const RequestError& e) {
      return {500, FaultDocument("soap:Client", e.what())};
    } catch (const std::exception& e) {
      return {500, FaultDocument("soap:Server", std::string("Internal error: ") + e.what())};
    } catch (...) {
      return {500, FaultDocument("soap:Server", "Internal error")};
    }
  } catch (...) {
    // Even building the Fault failed (out of memory): answer without allocating more.
    return {500, {}};
  }
}

}  // namespace tolumbra::sandbox
