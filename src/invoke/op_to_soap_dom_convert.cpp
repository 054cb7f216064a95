#include "invoke/op_to_soap_dom_convert.h"

#include <utility>

#include "soap/response_reader.h"

namespace tolumbra {

std::string TOPToSoapDomConvert::WriteRequest(const OperationInfo& op,
                                              std::span<const ValueRef> args,
                                              IOperationNamespaceSource& ns) const {
  return tolumbra::WriteRequest(op, args, ns);
}

void TOPToSoapDomConvert::ReadResponse(std::string&& body, const OperationInfo& op,
                                       ValueRef result, std::span<const ValueRef> params) const {
  tolumbra::ReadResponse(std::move(body), op, result, params);
}

}  // namespace tolumbra
