/*
 * Builds a request in one forward pass over a local XML writer, so an error thrown midway discards
 * the partial text and the caller gets none of it. WriteRequest checks the argument count, opens
 * the envelope and body, asks the namespace source for the operation's namespace, then hands each
 * argument to WriteParam. That function picks the C++ type from the declared schema type, and
 * Argument checks that the value really has it before anything is written for that parameter.
 */
#include "soap/request_writer.h"

#include <type_traits>
#include <variant>

#include "platform/exception.h"
#include "platform/integer_text.h"
#include "platform/utf.h"
#include "platform/xml_writer.h"

namespace tolumbra {

namespace {

constexpr std::string_view kEnvelope = "SOAP-ENV:Envelope";
constexpr std::string_view kBody = "SOAP-ENV:Body";

// The value a parameter's declared type calls for; a mismatch is a fault of
// the caller, never of the answer.
template <typename T>
const T& Argument(const ValueRef& ref, const ParamInfo& param) {
  const T* value = ref.Read<T>();
  if (!value)
    throw Exception("Argument '" + std::string(param.name) + "' does not match its declared type");
  return *value;
}

// Takes every integer width: narrower values widen to 64 bits with their sign kept, so an int16_t
// of -5 is written as -5.
void WriteInteger(xml::Writer& writer, std::string_view name, int64_t value) {
  writer.StartElement(name);
  writer.Text(IntegerText(value));
  writer.EndElement();
}

void WriteString(xml::Writer& writer, std::string_view name, std::u16string_view value) {
  writer.StartElement(name);
  writer.Text(value);
  writer.EndElement();
}

template <typename Items>
void WriteArray(xml::Writer& writer, std::string_view name, XsType type, const Items& items) {
  // The item name depends on the array type alone, so one lookup serves the whole loop. An empty
  // array still writes its outer element, with no items inside.
  const std::string_view itemName = contract::ArrayItemName(type);
  writer.StartElement(name);
  for (const auto& item : items) {
    // Must be a compile-time choice: a plain if would compile both calls for each item type, and a
    // string does not convert to int64_t.
    if constexpr (std::is_same_v<typename Items::value_type, std::u16string>)
      WriteString(writer, itemName, item);
    else
      WriteInteger(writer, itemName, item);
  }
  writer.EndElement();
}

void WriteParam(xml::Writer& writer, const ParamInfo& param, const ValueRef& ref) {
  const std::string_view name = param.xmlName;
  switch (param.type) {
    case XsType::String: return WriteString(writer, name, Argument<std::u16string>(ref, param));
    case XsType::Long: return WriteInteger(writer, name, Argument<int64_t>(ref, param));
    case XsType::Int: return WriteInteger(writer, name, Argument<int32_t>(ref, param));
    case XsType::Short: return WriteInteger(writer, name, Argument<int16_t>(ref, param));
    case XsType::ArrayOfString:
      return WriteArray(writer, name, param.type, Argument<ArrayOfString>(ref, param));
    case XsType::ArrayOfLong:
      return WriteArray(writer, name, param.type, Argument<ArrayOfLong>(ref, param));
    case XsType::ArrayOfInt:
      return WriteArray(writer, name, param.type, Argument<ArrayOfInt>(ref, param));
    case XsType::ArrayOfApiReceive:
      // Records only ever come back from the service; they have no schema
      // type a request could name.
      break;
  }
  throw ESOAPDomConvertError("Remotable Type ApiReceive not registered");
}

}  // namespace

std::string IOperationNamespaceSource::OperationNamespaceUtf8(const OperationInfo& op) {
  return Utf16ToUtf8(OperationNamespace(op));
}

// ns_ is a reference, so the string bound here has to outlive this source.
ContractNamespaceSource::ContractNamespaceSource() : ns_(contract::Namespace()) {}

std::u16string ContractNamespaceSource::OperationNamespace(const OperationInfo&) {
  return Utf8ToUtf16(ns_);
}

std::string ContractNamespaceSource::OperationNamespaceUtf8(const OperationInfo& op) {
  // ASCII comes back from UTF-16 unchanged; anything else takes the way
  // through it, which mends invalid bytes.
  const std::string& ns = ns_;
  // The cast matters where char is signed: byte 0xC3 would compare as -61 and pass for ASCII. The
  // base call is qualified because a virtual one would re-enter this function endlessly.
  for (const char c : ns)
    if (static_cast<unsigned char>(c) >= 0x80) return IOperationNamespaceSource::OperationNamespaceUtf8(op);
  return ns;
}

std::string WriteRequest(const OperationInfo& op, std::span<const ValueRef> args,
                         IOperationNamespaceSource& ns) {
  // The loop below indexes op.params by argument position, so a surplus argument would read past
  // its end.
  if (args.size() != op.params.size())
    throw Exception("Operation '" + std::string(op.name) + "' expects " +
                    std::to_string(op.params.size()) + " arguments, " + std::to_string(args.size()) +
                    " given");
  xml::Writer writer;
  writer.StartDocument();
  writer.StartElement(kEnvelope);
  writer.Attribute("xmlns:SOAP-ENV", contract::kSoapEnvelopeNamespace);
  writer.Attribute("xmlns:xsd", contract::kXsdNamespace);
  writer.Attribute("xmlns:xsi", contract::kXsiNamespace);
  writer.StartElement(kBody);

  const std::string operationNamespace = ns.OperationNamespaceUtf8(op);
  writer.StartElement(op.name);
  // A default namespace, inherited by the unprefixed parameter elements inside.
  writer.Attribute("xmlns", operationNamespace);
  for (size_t i = 0; i < args.size(); ++i) WriteParam(writer, op.params[i], args[i]);
  return writer.Finish();
}

}  // namespace tolumbra
