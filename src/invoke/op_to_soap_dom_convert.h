#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "contract/contract.h"
#include "platform/option_set.h"
#include "soap/request_writer.h"
#include "soap/response_reader.h"

namespace tolumbra {

enum class ConverterOption : unsigned {
  soSendMultiRefObj = 1u << 0,
  soTryAllSchema = 1u << 1,
  soRootRefNodesToBody = 1u << 2,
  soCacheMimeResponse = 1u << 3,
  soUTF8EncodeXML = 1u << 4,
  soDocument = 1u << 5,
  soLiteralParams = 1u << 6,
};
using ConverterOptions = OptionSet<ConverterOption>;

// The proxy's converter: writes the request document and reads the answer.
class TOPToSoapDomConvert final {
 public:
  // The documents are always document style with literal, UTF-8 parts, the
  // one form the contract registers; these record it as the proxy sets it.
  ConverterOptions Options{ConverterOption::soSendMultiRefObj, ConverterOption::soTryAllSchema,
                           ConverterOption::soRootRefNodesToBody, ConverterOption::soCacheMimeResponse,
                           ConverterOption::soUTF8EncodeXML};
  std::string Encoding;  // empty: UTF-8

  std::string WriteRequest(const OperationInfo& op, std::span<const ValueRef> args,
                           IOperationNamespaceSource& ns) const;
  void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                    std::span<const ValueRef> params) const;
  // A reading fed with the answer's pieces as they arrive.
  std::unique_ptr<ResponseReading> BeginResponse(const OperationInfo& op, ValueRef result,
                                                 std::span<const ValueRef> params,
                                                 xml::PushOptions options) const;
};

}  // namespace tolumbra
