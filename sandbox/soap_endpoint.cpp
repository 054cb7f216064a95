/*
 * Answers one SOAP 1.1 request with a SOAP document and an HTTP status. Answer parses the text,
 * finds the operation element, looks its name up in the contract and the route table, and calls
 * the handler, which reads the parameters through Arguments, calls SandboxState and returns an
 * Outcome for ResponseDocument. A request that cannot be read is thrown as RequestError and
 * becomes a Fault with status 500, while a refusal by SandboxState, such as an unknown key, is a
 * normal response with status 200. Handlers read their parameters before they touch the state, so
 * a malformed request changes nothing.
 */
#include "sandbox/soap_endpoint.h"

#include <charconv>
#include <type_traits>
#include <vector>
#include <variant>

#include "contract/contract.h"
#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/trim.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "platform/xml_writer.h"
#include "sandbox/xml_text.h"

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
  // from_chars takes a minus but no plus, so the plus is removed here. The digit test then stops
  // "+-5", which would otherwise be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // An empty text or a value beyond 64 bits sets ec; "12a" stops at the a, so ptr is not end.
  if (ec != std::errc() || ptr != end) return false;
  // For 16 bits the limit is 1 << 15 = 32768, so -32768 to 32767 pass. The 64-bit range is left to
  // from_chars, as its limit would not fit an int64_t.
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
      // Thrown as RequestError so that the sender gets a soap:Client Fault and not an internal
      // error.
      throw RequestError("Parameter " + Quoted(name) + " must hold text only");
    }
  }

  // The value is checked against bits, so a handler can cast the result to the matching type
  // without loss.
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
    // The operation's declared parameters decide, not what the request holds: a login operation
    // sent with an apikey element still needs userName and password.
    for (const auto& p : info_.params)
      if (p.xmlName == "apikey") return Caller::ByApiKey(Text("apikey"));
    return Caller::ByLoginInfo(Text("userName"), Text("password"));
  }

 private:
  xml::Node Find(std::string_view name) const {
    // Compares the local name, including case, and ignores the namespace. The first match counts;
    // a repeated or unknown element is not reported.
    for (xml::Node child = operation_.FirstChildElement(); child;
         child = child.NextSiblingElement())
      if (child.LocalName() == name) return child;
    throw RequestError("Parameter " + Quoted(name) + " of " + std::string(info_.name) +
                       " is missing");
  }

  std::vector<xml::Node> Items(std::string_view name) const {
    xml::Node array = Find(name);
    std::vector<xml::Node> items;
    // Walks nodes, not just elements, so that other content among the items is refused and not
    // skipped. Item names are not compared. An array without child nodes gives an empty list, and
    // SandboxState decides what that means.
    for (xml::Node child = array.FirstChild(); child; child = child.NextSibling()) {
      if (!child.IsElement())
        throw RequestError("Parameter " + Quoted(name) + " must hold one element per item");
      items.push_back(child);
    }
    return items;
  }

  // For an array item, name is still the parameter's, so the message names the array and quotes
  // the bad text.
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

// What an operation answers: its status and its result.
struct Outcome {
  ServiceStatus status;
  std::variant<int64_t, ArrayOfLong, ArrayOfInt, ArrayOfApiReceive> result;
};

template <class T>
Outcome Answered(Reply<T> reply) {
  return {reply.status, std::move(reply.result)};
}

void Field(xml::Writer& w, std::string_view name, std::string_view text) {
  w.StartElement(name);
  w.Text(text);
  w.EndElement();
}

void Field(xml::Writer& w, std::string_view name, std::u16string_view text) {
  Field(w, name, std::string_view(Utf16ToUtf8(text)));
}

void Field(xml::Writer& w, std::string_view name, int64_t value) {
  Field(w, name, std::string_view(IntegerText(value)));
}

template <class T>
void Items(xml::Writer& w, XsType arrayType, const std::vector<T>& values) {
  for (T v : values) Field(w, contract::ArrayItemName(arrayType), static_cast<int64_t>(v));
}

// Writes inside the return element the caller has opened: a number as its text, a list as one
// child per item, an empty list as nothing.
void Result(xml::Writer& w, const Outcome& outcome) {
  struct Visitor {
    xml::Writer& w;
    void operator()(int64_t v) const { w.Text(IntegerText(v)); }
    void operator()(const ArrayOfLong& v) const { Items(w, XsType::ArrayOfLong, v); }
    void operator()(const ArrayOfInt& v) const { Items(w, XsType::ArrayOfInt, v); }
    void operator()(const ArrayOfApiReceive& list) const {
      for (const ApiReceive& r : list) {
        w.StartElement(contract::ArrayItemName(XsType::ArrayOfApiReceive));
        Field(w, contract::PropertyXmlName("messageid"), r.messageid);
        Field(w, contract::PropertyXmlName("message_"), std::u16string_view(r.message_));
        Field(w, contract::PropertyXmlName("sender"), std::u16string_view(r.sender));
        Field(w, contract::PropertyXmlName("receptor"), std::u16string_view(r.receptor));
        Field(w, contract::PropertyXmlName("date"), r.date);
        w.EndElement();
      }
    }
  };
  std::visit(Visitor{w}, outcome.result);
}

using Handler = Outcome (*)(SandboxState&, const Arguments&);

// Parameters are read in declared order, so the first malformed one is named.
Outcome SendSimple(SandboxState& s, const Arguments& a) {
  // Each read is a statement of its own because C++ does not fix the order in which function
  // arguments are evaluated.
  const Caller who = a.Who();
  const auto sender = a.Text("sender");
  const auto message = a.Text("message");
  const auto receptor = a.Strings("receptor");
  const auto unixdate = a.Integer("unixdate", 64);
  const auto msgmode = static_cast<int32_t>(a.Integer("msgmode", 32));
  return Answered(s.SendSimple(who, sender, message, receptor, unixdate, msgmode));
}
Outcome SendArray(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  const auto sender = a.Strings("sender");
  const auto message = a.Strings("message");
  const auto receptor = a.Strings("receptor");
  const auto unixdate = a.Integer("unixdate", 64);
  const auto msgmode = a.Integers<int32_t>("msgmode");
  return Answered(s.SendArray(who, sender, message, receptor, unixdate, msgmode));
}
Outcome GetStatus(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  return Answered(s.GetStatus(who, a.Integers<int64_t>("messageid")));
}
Outcome Cancel(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  return Answered(s.Cancel(who, a.Integers<int64_t>("messageid")));
}
Outcome Receive(SandboxState& s, const Arguments& a) {
  const Caller who = a.Who();
  const auto lineNumber = a.Text("lineNumber");
  // Just the width is checked here: 40000 becomes a Fault, while 2 passes and SandboxState answers
  // InvalidReadFilter.
  const auto isread = static_cast<int16_t>(a.Integer("isread", 16));
  return Answered(s.Receive(who, lineNumber, isread));
}
Outcome RemainCredit(SandboxState& s, const Arguments& a) {
  return Answered(s.RemainCredit(a.Who()));
}

// The name must equal the contract's operation name, including case; Answer refuses an operation
// that is missing from either table.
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

// Starts the SOAP 1.1 envelope and its body.
void StartBody(xml::Writer& w) {
  w.StartDocument();
  w.StartElement("soap:Envelope");
  w.Attribute("xmlns:soap", contract::kSoapEnvelopeNamespace);
  // Both elements stay open: the caller adds the content of the body and then calls Finish.
  w.StartElement("soap:Body");
}

std::string ResponseDocument(const OperationInfo& op, const std::string& ns,
                             const Outcome& outcome) {
  xml::Writer w;
  StartBody(w);
  w.StartElement(std::string(op.name) + "Response");
  // As the default namespace it covers the child elements too, which matches the qualified form in
  // the service description.
  w.Attribute("xmlns", ns);
  w.StartElement(op.returnName);
  // Runs for refused calls as well; their result is an empty list or 0, except that a
  // NotCancellable answer carries its list.
  Result(w, outcome);
  w.Text("");  // an empty result is <X></X>, like every other empty value
  w.EndElement();
  Field(w, "status", static_cast<int64_t>(StatusCode(outcome.status)));
  Field(w, "statusmessage", StatusText(outcome.status));
  return w.Finish();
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
  // Other children, such as a Header, are passed over. The first element in the first Body is the
  // operation; later ones are not looked at.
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
  // A lone quote would be its own front and back, and size - 2 would wrap round, so two characters
  // are required. A pair of quotes with nothing between becomes empty, which Answer takes as no
  // action.
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
    action = action.substr(1, action.size() - 2);
  return action;
}

}  // namespace

std::string FaultDocument(std::string_view faultCode, std::string_view faultString) {
  xml::Writer w;
  StartBody(w);
  w.StartElement("soap:Fault");
  Field(w, "faultcode", std::string_view(XmlSafeText(faultCode)));
  // The text can quote parts of the request or of an exception message, so it goes through
  // XmlSafeText before it is written.
  Field(w, "faultstring", std::string_view(XmlSafeText(faultString)));
  return w.Finish();
}

// SandboxState cannot be copied, so the endpoint works on the caller's object, which must outlive
// it.
SoapEndpoint::SoapEndpoint(SandboxState& state, std::string serviceNamespace)
    : state_(state), serviceNamespace_(std::move(serviceNamespace)) {}

SoapAnswer SoapEndpoint::Answer(std::string_view request,
                                std::string_view soapAction) const noexcept {
  // The inner try turns failures into Faults; the outer one catches a failure while a Fault is
  // being built. Answer is noexcept, so an exception that got out would end the program.
  try {
    try {
      xml::Document document = [&] {
        try {
          return xml::Document::Parse(request);
        } catch (const EDOMParseError& e) {
          // Malformed XML is the sender's mistake; without this step it would be reported as an
          // internal error.
          throw RequestError(std::string("The request is not well-formed XML: ") + e.what());
        }
      }();
      xml::Node element = OperationElement(document);
      const std::string name(element.LocalName());
      const OperationInfo* op = contract::FindOperation(name);
      Handler handler = FindHandler(name);
      // Both lookups must succeed, as op is dereferenced and handler is called below.
      if (!op || !handler) throw RequestError("Unknown operation " + Quoted(name));
      if (element.NamespaceUri() != serviceNamespace_)
        throw RequestError("Operation " + Quoted(name) + " must be in the namespace " +
                           Quoted(serviceNamespace_) + ", not " +
                           Quoted(element.NamespaceUri()));
      const std::string_view action = Unquoted(soapAction);
      // An empty action is accepted. Otherwise it must end in the operation name, so the bare name
      // and the namespace followed by the name both pass.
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
