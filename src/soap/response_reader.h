#pragma once

// Reads the service's SOAP 1.1 answer into the result and in/out slots of one
// call. Lenient about names and order, strict about the envelope's structure.

#include <span>
#include <string>
#include <string_view>

#include "contract/contract.h"

namespace tolumbra {

// `result` points at a value of `op.resultType`; `params` holds one slot per
// entry of `op.params`, of which only the in/out ones are ever written. Values
// are stored in document order, so a later failure keeps earlier stores. A
// Fault raises the error of ReadFault; a malformed answer raises
// EDOMParseError, ESOAPDomConvertError, EXMLDocError or EConvertError.
void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                  std::span<const ValueRef> params);
// The same, releasing `body` once its tree is built, so a large answer is not
// held twice while its values are read.
void ReadResponse(std::string&& body, const OperationInfo& op, ValueRef result,
                  std::span<const ValueRef> params);

}  // namespace tolumbra
