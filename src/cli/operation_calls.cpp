/*
 * Connects an operation chosen at run time with a v1Soap member whose signature is fixed at
 * compile time. For each table entry a template generates a runner that unpacks the argument
 * vector into that member's parameters; CallOperation finds the entry by id, checks the counts and
 * runs it.
 */
#include "cli/operation_calls.h"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tolumbra::cli {

namespace {

using Runner = CallResult (*)(v1Soap&, std::vector<ArgumentValue>&);

// Calls a member with the arguments taken from the vector by position and by
// the member's own parameter types; in/out parameters bind to the vector's
// elements, so the answer's values land there.
template <auto Member>
struct MemberCall;

// Matches a pointer to a non-const member and deduces its result and parameter types, so a changed
// signature changes the runner with it.
template <typename R, typename... A, R (v1Soap::*Member)(A...)>
struct MemberCall<Member> {
  static constexpr size_t kArity = sizeof...(A);

  static CallResult Run(v1Soap& soap, std::vector<ArgumentValue>& args) {
    return Run(soap, args, std::index_sequence_for<A...>{});
  }

  template <size_t... I>
  static CallResult Run(v1Soap& soap, std::vector<ArgumentValue>& args,
                        std::index_sequence<I...>) {
    return (soap.*Member)(std::get<std::remove_cvref_t<A>>(args[I])...);
  }
};

struct CallEntry {
  OperationId operation;
  size_t arity;
  Runner run;
};

// Naming Run in this initializer selects the overload that fits Runner, the one without the index
// sequence.
template <auto Member>
constexpr CallEntry Entry(OperationId operation) {
  return {operation, MemberCall<Member>::kArity, &MemberCall<Member>::Run};
}

constexpr CallEntry kCalls[] = {
    Entry<&v1Soap::SendSimpleByApikey>(OperationId::SendSimpleByApikey),
    Entry<&v1Soap::SendSimpleByLoginInfo>(OperationId::SendSimpleByLoginInfo),
    Entry<&v1Soap::SendArrayByApikey>(OperationId::SendArrayByApikey),
    Entry<&v1Soap::SendArrayByLoginInfo>(OperationId::SendArrayByLoginInfo),
    Entry<&v1Soap::GetStatusByApikey>(OperationId::GetStatusByApikey),
    Entry<&v1Soap::GetStatusByLoginInfo>(OperationId::GetStatusByLoginInfo),
    Entry<&v1Soap::CancelByApikey>(OperationId::CancelByApikey),
    Entry<&v1Soap::CancelByLoginInfo>(OperationId::CancelByLoginInfo),
    Entry<&v1Soap::ReceiveByApikey>(OperationId::ReceiveByApikey),
    Entry<&v1Soap::ReceiveByLoginInfo>(OperationId::ReceiveByLoginInfo),
    Entry<&v1Soap::RemainCreditByApiKey>(OperationId::RemainCreditByApiKey),
    Entry<&v1Soap::RemainCreditByLoginInfo>(OperationId::RemainCreditByLoginInfo),
};

}  // namespace

CallResult CallOperation(v1Soap& soap, const OperationInfo& op, std::vector<ArgumentValue>& args) {
  for (const auto& call : kCalls) {
    if (call.operation != op.id) continue;
    // The runner indexes the vector without a bounds check, so its length has to be settled first.
    // Comparing the member's arity as well catches a contract table that has drifted from the
    // member's signature.
    if (call.arity != op.params.size() || args.size() != op.params.size())
      throw std::logic_error("argument count does not match " + std::string(op.name));
    return call.run(soap, args);
  }
  throw std::logic_error("no call for " + std::string(op.name));
}

}  // namespace tolumbra::cli
