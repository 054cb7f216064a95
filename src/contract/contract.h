#pragma once

// The service contract: the data types of the Tolumbra SMS service, the
// interface v1Soap with its twelve operations, and the registrations that say
// how each is named in XML. Every name on the wire comes from here.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "contract/service_status.h"  // the status codes every operation answers with

namespace tolumbra {

using ArrayOfString = std::vector<std::u16string>;
using ArrayOfLong = std::vector<int64_t>;
using ArrayOfInt = std::vector<int32_t>;

// One received text message.
struct ApiReceive {
  int64_t messageid = 0;
  std::u16string message_;
  std::u16string sender;
  std::u16string receptor;
  int64_t date = 0;

  friend bool operator==(const ApiReceive&, const ApiReceive&) = default;
};
using ArrayOfApiReceive = std::vector<ApiReceive>;

// Interface identifier, kept as its braced text form.
struct InterfaceId {
  std::string_view text;
  friend bool operator==(const InterfaceId&, const InterfaceId&) = default;
};

// Base of every remotely callable interface.
class IInvokable {
 public:
  virtual ~IInvokable() = default;
};

class v1Soap : public IInvokable {
 public:
  static constexpr InterfaceId kId{"{0065FC2A-03D7-614C-86AE-B7957AA3E31E}"};

  virtual ArrayOfLong SendSimpleByApikey(const std::u16string& apikey, const std::u16string& sender,
                                         const std::u16string& message_,
                                         const ArrayOfString& receptor, int64_t unixdate,
                                         int32_t msgmode, int32_t& status,
                                         std::u16string& statusmessage) = 0;
  virtual ArrayOfLong SendSimpleByLoginInfo(const std::u16string& userName,
                                            const std::u16string& password,
                                            const std::u16string& sender,
                                            const std::u16string& message_,
                                            const ArrayOfString& receptor, int64_t unixdate,
                                            int32_t msgmode, int32_t& status,
                                            std::u16string& statusmessage) = 0;
  virtual ArrayOfLong SendArrayByApikey(const std::u16string& apikey, const ArrayOfString& sender,
                                        const ArrayOfString& message_,
                                        const ArrayOfString& receptor, int64_t unixdate,
                                        const ArrayOfInt& msgmode, int32_t& status,
                                        std::u16string& statusmessage) = 0;
  virtual ArrayOfLong SendArrayByLoginInfo(const std::u16string& userName,
                                           const std::u16string& password,
                                           const ArrayOfString& sender,
                                           const ArrayOfString& message_,
                                           const ArrayOfString& receptor, int64_t unixdate,
                                           const ArrayOfInt& msgmode, int32_t& status,
                                           std::u16string& statusmessage) = 0;
  virtual ArrayOfInt GetStatusByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                                       int32_t& status, std::u16string& statusmessage) = 0;
  virtual ArrayOfInt GetStatusByLoginInfo(const std::u16string& userName,
                                          const std::u16string& password,
                                          const ArrayOfLong& messageid, int32_t& status,
                                          std::u16string& statusmessage) = 0;
  virtual ArrayOfInt CancelByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                                    int32_t& status, std::u16string& statusmessage) = 0;
  virtual ArrayOfInt CancelByLoginInfo(const std::u16string& userName,
                                       const std::u16string& password,
                                       const ArrayOfLong& messageid, int32_t& status,
                                       std::u16string& statusmessage) = 0;
  virtual ArrayOfApiReceive ReceiveByApikey(const std::u16string& apikey,
                                            const std::u16string& lineNumber, int16_t isread,
                                            int32_t& status, std::u16string& statusmessage) = 0;
  virtual ArrayOfApiReceive ReceiveByLoginInfo(const std::u16string& userName,
                                               const std::u16string& password,
                                               const std::u16string& lineNumber, int16_t isread,
                                               int32_t& status,
                                               std::u16string& statusmessage) = 0;
  virtual int64_t RemainCreditByApiKey(const std::u16string& apikey, int32_t& status,
                                       std::u16string& statusmessage) = 0;
  virtual int64_t RemainCreditByLoginInfo(const std::u16string& userName,
                                          const std::u16string& password, int32_t& status,
                                          std::u16string& statusmessage) = 0;
};

// ---- Registrations -------------------------------------------------------

// The contract's value types, by their XML Schema (or contract) type.
enum class XsType { String, Long, Int, Short, ArrayOfString, ArrayOfLong, ArrayOfInt, ArrayOfApiReceive };

enum class Direction { In, InOut };

struct ParamInfo {
  std::string_view name;     // declared name, e.g. "message_"
  std::string_view xmlName;  // element name on the wire, e.g. "message"
  XsType type;
  Direction direction;
};

// The twelve operations, in contract order: each names its row of Operations().
enum class OperationId : int {
  SendSimpleByApikey,
  SendSimpleByLoginInfo,
  SendArrayByApikey,
  SendArrayByLoginInfo,
  GetStatusByApikey,
  GetStatusByLoginInfo,
  CancelByApikey,
  CancelByLoginInfo,
  ReceiveByApikey,
  ReceiveByLoginInfo,
  RemainCreditByApiKey,
  RemainCreditByLoginInfo,
};

struct OperationInfo {
  OperationId id;              // its row in the contract
  std::string_view name;       // declared name = XML element name
  std::span<const ParamInfo> params;
  XsType resultType;
  std::string_view returnName;  // the table's return element name
};

template <typename T>
concept ContractValue =
    std::same_as<T, std::u16string> || std::same_as<T, int64_t> || std::same_as<T, int32_t> ||
    std::same_as<T, int16_t> || std::same_as<T, ArrayOfString> || std::same_as<T, ArrayOfLong> ||
    std::same_as<T, ArrayOfInt> || std::same_as<T, ArrayOfApiReceive>;

// Reference to one value of a call. Made from a pointer to const (an in
// value) it can only be read; made from a pointer to a writable value (an
// in/out value or the result) it can be read and written.
class ValueRef final {
 public:
  ValueRef() = default;
  template <ContractValue T>
  ValueRef(const T* in) : read_(in) {}
  template <ContractValue T>
  ValueRef(T* inOut) : read_(static_cast<const T*>(inOut)), write_(inOut) {}

  // nullptr when the value is of another type.
  template <ContractValue T>
  const T* Read() const noexcept {
    const T* const* p = std::get_if<const T*>(&read_);
    return p ? *p : nullptr;
  }
  // nullptr when the value is of another type or only to be read.
  template <ContractValue T>
  T* Write() const noexcept {
    T* const* p = std::get_if<T*>(&write_);
    return p ? *p : nullptr;
  }

 private:
  std::variant<std::monostate, const std::u16string*, const int64_t*, const int32_t*, const int16_t*,
               const ArrayOfString*, const ArrayOfLong*, const ArrayOfInt*, const ArrayOfApiReceive*>
      read_;
  std::variant<std::monostate, std::u16string*, int64_t*, int32_t*, int16_t*, ArrayOfString*,
               ArrayOfLong*, ArrayOfInt*, ArrayOfApiReceive*>
      write_;
};

namespace contract {

inline constexpr std::string_view kOperationNamePlaceholder = "%operationName%";
inline constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The twelve operations in contract order.
std::span<const OperationInfo> Operations();
const OperationInfo& Operation(OperationId id);
// Exact (case-sensitive) lookup by declared name; nullptr when unknown.
const OperationInfo* FindOperation(std::string_view name);

// The registered return element names, joined by ";" in table order.
std::string_view ReturnNames();
// True when `localName` equals one of the return names, ignoring ASCII case.
bool IsReturnName(std::string_view localName);

// Service namespace URI (a setting), also the stem of every default action.
const std::string& Namespace();
// The registered action template: namespace followed by "%operationName%".
// Each of these takes the service namespace of the proxy at hand; without
// it, the build's.
std::string ActionTemplate();
std::string ActionTemplate(std::string_view serviceNamespace);
// The action of the interface as a whole: the template, unexpanded.
std::string InterfaceAction();
std::string InterfaceAction(std::string_view serviceNamespace);
// The default action of an operation: the template with the first
// "%operationName%" replaced by the operation's external name.
std::string DefaultAction(std::string_view operationName);
std::string DefaultAction(std::string_view operationName, std::string_view serviceNamespace);

// ApiReceive property names, both ways, compared exactly. Unknown names give "".
struct PropertyInfo {
  std::string_view name;
  std::string_view xmlName;
  XsType type;
};
std::span<const PropertyInfo> ApiReceiveProperties();
std::string_view PropertyXmlName(std::string_view property);
std::string_view PropertyFromXmlName(std::string_view xmlName);

// XML type names (in the service namespace) of the five contract types, and
// the XML Schema names of the scalars. "" for a type without a name.
std::string_view TypeName(XsType type);
// The item element name of an array type ("string", "long", "int").
std::string_view ArrayItemName(XsType arrayType);
// True when namespace and name (compared exactly) name a contract type.
bool ResolveTypeName(std::string_view ns, std::string_view name, XsType& type);

// True for the one registered contract identifier.
bool IsRegistered(const InterfaceId& id);

}  // namespace contract
}  // namespace tolumbra
