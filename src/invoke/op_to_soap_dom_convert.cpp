/*
 * Forwards the proxy's calls to the SOAP writer and reader, either for a whole body at once or
 * through a reading fed piece by piece; Options and Encoding are not consulted here.
 */
#include "invoke/op_to_soap_dom_convert.h"

#include <utility>

#include "soap/response_reader.h"

namespace tolumbra {

std::string TOPToSoapDomConvert::WriteRequest(const OperationInfo& op,
                                              std::span<const ValueRef> args,
                                              IOperationNamespaceSource& ns) const {
  // The namespace qualifier is needed: unqualified, the name would find this method and call
  // itself without end.
  return tolumbra::WriteRequest(op, args, ns);
}

void TOPToSoapDomConvert::ReadResponse(std::string_view body, const OperationInfo& op,
                                       ValueRef result, std::span<const ValueRef> params) const {
  tolumbra::ReadResponse(body, op, result, params);
}

std::unique_ptr<ResponseReading> TOPToSoapDomConvert::BeginResponse(const OperationInfo& op, ValueRef result,
                                                                     std::span<const ValueRef> params,
                                                                     xml::PushOptions options) const {
  return std::make_unique<ResponseReading>(op, result, params, std::move(options));
}

}  // namespace tolumbra
