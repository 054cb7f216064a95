#include "contract/contract.h"

#include "contract/settings.h"
#include "platform/ascii_case.h"

namespace tolumbra::contract {

namespace {

using enum XsType;
using enum OperationId;
constexpr Direction In = Direction::In;
constexpr Direction InOut = Direction::InOut;

// Ends every parameter table below. InOut means the two values go out with the request and are
// overwritten from the answer.
#define STATUS_PAIR {"status", "status", Int, InOut}, {"statusmessage", "statusmessage", String, InOut}

constexpr ParamInfo kSendSimpleByApikey[] = {
    {"apikey", "apikey", String, In},       {"sender", "sender", String, In},
    {"message_", "message", String, In},    {"receptor", "receptor", ArrayOfString, In},
    {"unixdate", "unixdate", Long, In},     {"msgmode", "msgmode", Int, In},
    STATUS_PAIR};
constexpr ParamInfo kSendSimpleByLoginInfo[] = {
    {"userName", "userName", String, In},   {"password", "password", String, In},
    {"sender", "sender", String, In},       {"message_", "message", String, In},
    {"receptor", "receptor", ArrayOfString, In}, {"unixdate", "unixdate", Long, In},
    {"msgmode", "msgmode", Int, In},        STATUS_PAIR};
// Sender, message and msgmode are arrays here, unlike in the simple form, while unixdate remains a
// single value for the whole call.
constexpr ParamInfo kSendArrayByApikey[] = {
    {"apikey", "apikey", String, In},
    {"sender", "sender", ArrayOfString, In},
    {"message_", "message", ArrayOfString, In},
    {"receptor", "receptor", ArrayOfString, In},
    {"unixdate", "unixdate", Long, In},
    {"msgmode", "msgmode", ArrayOfInt, In},
    STATUS_PAIR};
constexpr ParamInfo kSendArrayByLoginInfo[] = {
    {"userName", "userName", String, In},
    {"password", "password", String, In},
    {"sender", "sender", ArrayOfString, In},
    {"message_", "message", ArrayOfString, In},
    {"receptor", "receptor", ArrayOfString, In},
    {"unixdate", "unixdate", Long, In},
    {"msgmode", "msgmode", ArrayOfInt, In},
    STATUS_PAIR};
// Shared by GetStatusByApikey and CancelByApikey, so a change here alters both operations.
constexpr ParamInfo kByApikeyIds[] = {
    {"apikey", "apikey", String, In}, {"messageid", "messageid", ArrayOfLong, In}, STATUS_PAIR};
// Likewise shared, by GetStatusByLoginInfo and CancelByLoginInfo.
constexpr ParamInfo kByLoginInfoIds[] = {{"userName", "userName", String, In},
                                         {"password", "password", String, In},
                                         {"messageid", "messageid", ArrayOfLong, In},
                                         STATUS_PAIR};
constexpr ParamInfo kReceiveByApikey[] = {{"apikey", "apikey", String, In},
                                          {"lineNumber", "lineNumber", String, In},
                                          {"isread", "isread", Short, In},
                                          STATUS_PAIR};
constexpr ParamInfo kReceiveByLoginInfo[] = {{"userName", "userName", String, In},
                                             {"password", "password", String, In},
                                             {"lineNumber", "lineNumber", String, In},
                                             {"isread", "isread", Short, In},
                                             STATUS_PAIR};
constexpr ParamInfo kRemainCreditByApiKey[] = {{"apikey", "apikey", String, In}, STATUS_PAIR};
constexpr ParamInfo kRemainCreditByLoginInfo[] = {
    {"userName", "userName", String, In}, {"password", "password", String, In}, STATUS_PAIR};

#undef STATUS_PAIR

// The order must follow OperationId, because Operation() uses the identifier as an index. A new
// operation needs its row at the matching position and a higher count in the assertion below.
constexpr OperationInfo kOperations[] = {
    {SendSimpleByApikey, "SendSimpleByApikey", kSendSimpleByApikey, ArrayOfLong,
     "SendSimpleByApikeyResult"},
    {SendSimpleByLoginInfo, "SendSimpleByLoginInfo", kSendSimpleByLoginInfo, ArrayOfLong,
     "SendSimpleByLoginInfoResult"},
    {SendArrayByApikey, "SendArrayByApikey", kSendArrayByApikey, ArrayOfLong,
     "SendArrayByApikeyResult"},
    {SendArrayByLoginInfo, "SendArrayByLoginInfo", kSendArrayByLoginInfo, ArrayOfLong,
     "SendArrayByLoginInfoResult"},
    {GetStatusByApikey, "GetStatusByApikey", kByApikeyIds, ArrayOfInt, "GetStatusByApikeyResult"},
    {GetStatusByLoginInfo, "GetStatusByLoginInfo", kByLoginInfoIds, ArrayOfInt,
     "GetStatusByLoginInfoResult"},
    {CancelByApikey, "CancelByApikey", kByApikeyIds, ArrayOfInt, "CancelByApikeyResult"},
    {CancelByLoginInfo, "CancelByLoginInfo", kByLoginInfoIds, ArrayOfInt,
     "CancelByLoginInfoResult"},
    {ReceiveByApikey, "ReceiveByApikey", kReceiveByApikey, ArrayOfApiReceive,
     "ReceiveByApikeyResult"},
    {ReceiveByLoginInfo, "ReceiveByLoginInfo", kReceiveByLoginInfo, ArrayOfApiReceive,
     "ReceiveByLoginInfoResult"},
    {RemainCreditByApiKey, "RemainCreditByApiKey", kRemainCreditByApiKey, Long,
     "RemainCreditByApiKeyResult"},
    {RemainCreditByLoginInfo, "RemainCreditByLoginInfo", kRemainCreditByLoginInfo, Long,
     "RemainCreditByLoginInfoResult"},
};

// Each row sits where its identifier says.
constexpr bool RowsInOrder() {
  for (size_t i = 0; i < std::size(kOperations); ++i)
    if (static_cast<size_t>(kOperations[i].id) != i) return false;
  return true;
}
// Turns a misplaced row into a build error instead of a wrong operation at run time. The count
// catches a row missing at the end, which the order check alone would accept.
static_assert(std::size(kOperations) == 12 && RowsInOrder());

// The two names of a field are equal except for "message_", which is "message" in XML.
constexpr PropertyInfo kApiReceiveProperties[] = {
    {"messageid", "messageid", Long}, {"message_", "message", String},
    {"sender", "sender", String},     {"receptor", "receptor", String},
    {"date", "date", Long},
};

// Built once from the table, so the list and the table cannot disagree.
std::string JoinReturnNames() {
  std::string joined;
  for (const auto& op : kOperations) {
    // The separator goes before each name but the first, so the list neither starts nor ends with
    // ';'.
    if (!joined.empty()) joined += ';';
    joined += op.returnName;
  }
  return joined;
}

}  // namespace

std::span<const OperationInfo> Operations() { return kOperations; }

// No range check: the identifier must be one of the enumerators that have a row.
const OperationInfo& Operation(OperationId id) { return kOperations[static_cast<size_t>(id)]; }

// Matches the exact spelling, letter case included, and gives null for an unknown name.
const OperationInfo* FindOperation(std::string_view name) {
  for (const auto& op : kOperations)
    if (op.name == name) return &op;
  return nullptr;
}

// The string is built on the first call and kept, so the returned view stays valid.
std::string_view ReturnNames() {
  static const std::string names = JoinReturnNames();
  return names;
}

// Ignores ASCII case, unlike FindOperation: "cancelbyapikeyresult" is recognised as well.
bool IsReturnName(std::string_view localName) {
  for (const auto& op : kOperations)
    if (EqualsIgnoringAsciiCase(op.returnName, localName)) return true;
  return false;
}

const std::string& Namespace() { return Settings::Instance().ServiceNamespace(); }

std::string ActionTemplate() { return ActionTemplate(Namespace()); }

std::string ActionTemplate(std::string_view serviceNamespace) {
  return std::string(serviceNamespace) + std::string(kOperationNamePlaceholder);
}

// The placeholder is left in the text; DefaultAction is the form with an operation name filled in.
std::string InterfaceAction() { return ActionTemplate(); }

std::string InterfaceAction(std::string_view serviceNamespace) { return ActionTemplate(serviceNamespace); }

std::string DefaultAction(std::string_view operationName) { return DefaultAction(operationName, Namespace()); }

std::string DefaultAction(std::string_view operationName, std::string_view serviceNamespace) {
  std::string action = ActionTemplate(serviceNamespace);
  if (auto at = action.find(kOperationNamePlaceholder); at != std::string::npos)
    action.replace(at, kOperationNamePlaceholder.size(), operationName);
  return action;
}

std::span<const PropertyInfo> ApiReceiveProperties() { return kApiReceiveProperties; }

// An unknown property gives an empty view, which callers must tell apart from a name.
// PropertyFromXmlName is the reverse and behaves alike.
std::string_view PropertyXmlName(std::string_view property) {
  for (const auto& p : kApiReceiveProperties)
    if (p.name == property) return p.xmlName;
  return {};
}

std::string_view PropertyFromXmlName(std::string_view xmlName) {
  for (const auto& p : kApiReceiveProperties)
    if (p.xmlName == xmlName) return p.name;
  return {};
}

// There is no default label, so compilers that check enum switches can point out a type added
// without a name. The final return covers values outside the enumeration.
std::string_view TypeName(XsType type) {
  switch (type) {
    case String: return "string";
    case Long: return "long";
    case Int: return "int";
    case Short: return "short";
    case ArrayOfString: return "ArrayOfString";
    case ArrayOfLong: return "ArrayOfLong";
    case ArrayOfInt: return "ArrayOfInt";
    case ArrayOfApiReceive: return "ArrayOfApiReceive";
  }
  return {};
}

// The name of one element inside the array, not of the array type: ArrayOfLong has items called
// "long". An empty result means that the type is not an array.
std::string_view ArrayItemName(XsType arrayType) {
  switch (arrayType) {
    case ArrayOfString: return "string";
    case ArrayOfLong: return "long";
    case ArrayOfInt: return "int";
    case ArrayOfApiReceive: return "ApiReceive";
    default: return {};
  }
}

// Only the array types belong to the service's namespace, so "long" is not resolved even there.
// When the result is false, `type` keeps its earlier value.
bool ResolveTypeName(std::string_view ns, std::string_view name, XsType& type) {
  if (ns != Namespace()) return false;
  for (XsType t : {ArrayOfString, ArrayOfLong, ArrayOfInt, ArrayOfApiReceive}) {
    if (TypeName(t) == name) {
      type = t;
      return true;
    }
  }
  return false;  // "ApiReceive" is the record, which has no XsType of its own
}

bool IsRegistered(const InterfaceId& id) { return id == v1Soap::kId; }

}  // namespace tolumbra::contract
