#pragma once

#include <span>
#include <string>
#include <string_view>

#include "contract/contract.h"
#include "soap/request_writer.h"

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

// The proxy's converter: writes the request document and reads the answer.
class TOPToSoapDomConvert final {
 public:
  static constexpr unsigned kCreationOptions =
      static_cast<unsigned>(ConverterOption::soSendMultiRefObj) |
      static_cast<unsigned>(ConverterOption::soTryAllSchema) |
      static_cast<unsigned>(ConverterOption::soRootRefNodesToBody) |
      static_cast<unsigned>(ConverterOption::soCacheMimeResponse) |
      static_cast<unsigned>(ConverterOption::soUTF8EncodeXML);

  bool Has(ConverterOption o) const noexcept { return (options_ & static_cast<unsigned>(o)) != 0; }
  void Add(ConverterOption o) noexcept { options_ |= static_cast<unsigned>(o); }
  void Remove(ConverterOption o) noexcept { options_ &= ~static_cast<unsigned>(o); }
  unsigned Options() const noexcept { return options_; }

  std::string Encoding;  // empty: UTF-8

  std::string WriteRequest(const OperationInfo& op, std::span<const ValueRef> args,
                           IOperationNamespaceSource& ns) const;
  void ReadResponse(std::string_view body, const OperationInfo& op, ValueRef result,
                    std::span<const ValueRef> params) const;
  // Releases `body` once it is parsed.
  void ReadResponse(std::string&& body, const OperationInfo& op, ValueRef result,
                    std::span<const ValueRef> params) const;

 private:
  unsigned options_ = kCreationOptions;
};

}  // namespace tolumbra
