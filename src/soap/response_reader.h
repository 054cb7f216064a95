#pragma once

// Reads the service's SOAP 1.1 answer into the result and in/out slots of one
// call. Lenient about names and order, strict about the envelope's structure.
// The answer is read as it arrives, without a document tree.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "contract/contract.h"
#include "platform/xml_push.h"

namespace tolumbra {

// One reading, fed with the body's pieces in order. `result` points at a
// value of `op.resultType`; `params` holds one slot per entry of `op.params`,
// of which only the in/out ones are ever written. The slots are written by
// Finish, in document order, so a later failure keeps earlier stores and a
// reading that is abandoned (the exchange failed) writes nothing. A Fault
// raises the error of ReadFault; a malformed answer raises EDOMParseError,
// ESOAPDomConvertError, EXMLDocError or EConvertError. A document that is not
// well formed fails with EDOMParseError whatever else is wrong with it.
class ResponseReading final {
 public:
  ResponseReading(const OperationInfo& op, ValueRef result, std::span<const ValueRef> params,
                  xml::PushOptions options = {});
  ~ResponseReading();
  ResponseReading(const ResponseReading&) = delete;
  ResponseReading& operator=(const ResponseReading&) = delete;

  // Throws only for what ends the parse at once: a refused document type
  // declaration or element, too deep a nesting, the deadline.
  void Feed(std::string_view piece);
  void Finish();

  class Reader;

 private:
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<xml::PushParser> parser_;
};

// The whole body at once.
void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                  std::span<const ValueRef> params);

}  // namespace tolumbra
