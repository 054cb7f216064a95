#pragma once

// The SOAP 1.1 request document of one operation call: document style with
// wrapped parameters, every name taken from the contract's registrations.

#include <span>
#include <string>

#include "contract/contract.h"

namespace tolumbra {

// Supplies the namespace of the operation element. Direct mode: the service
// namespace URI. Description mode (implemented by the pipeline): records the
// operation on the description view and asks the description.
class IOperationNamespaceSource {
 public:
  virtual ~IOperationNamespaceSource() = default;
  virtual std::u16string OperationNamespace(const OperationInfo& op) = 0;
  // The same name as the request carries it: OperationNamespace in UTF-8.
  virtual std::string OperationNamespaceUtf8(const OperationInfo& op);
};

// Direct mode: always the service namespace URI, the proxy's (which must
// outlive the source) or else the build's.
class ContractNamespaceSource final : public IOperationNamespaceSource {
 public:
  ContractNamespaceSource();
  explicit ContractNamespaceSource(const std::string& serviceNamespace) : ns_(serviceNamespace) {}
  std::u16string OperationNamespace(const OperationInfo& op) override;
  std::string OperationNamespaceUtf8(const OperationInfo& op) override;

 private:
  const std::string& ns_;
};

// The whole document as UTF-8 bytes. `args` holds one value per entry of
// `op.params`, in declared order; nothing is changed. The namespace source is
// asked once, after the envelope is started and before the operation element,
// so a failing description lookup ends the call before any byte is posted.
std::string WriteRequest(const OperationInfo& op, std::span<const ValueRef> args,
                         IOperationNamespaceSource& ns);

}  // namespace tolumbra
