#include "contract/contract.h"

#include "platform/ascii_case.h"
#include "contract/settings.h"

namespace tolumbra::contract {

namespace {

using enum XsType;
constexpr Direction In = Direction::In;
constexpr Direction InOut = Direction::InOut;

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
constexpr ParamInfo kByApikeyIds[] = {
    {"apikey", "apikey", String, In}, {"messageid", "messageid", ArrayOfLong, In}, STATUS_PAIR};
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

constexpr OperationInfo kOperations[] = {
    {0, "SendSimpleByApikey", kSendSimpleByApikey, ArrayOfLong, "SendSimpleByApikeyResult"},
    {1, "SendSimpleByLoginInfo", kSendSimpleByLoginInfo, ArrayOfLong, "SendSimpleByLoginInfoResult"},
    {2, "SendArrayByApikey", kSendArrayByApikey, ArrayOfLong, "SendArrayByApikeyResult"},
    {3, "SendArrayByLoginInfo", kSendArrayByLoginInfo, ArrayOfLong, "SendArrayByLoginInfoResult"},
    {4, "GetStatusByApikey", kByApikeyIds, ArrayOfInt, "GetStatusByApikeyResult"},
    {5, "GetStatusByLoginInfo", kByLoginInfoIds, ArrayOfInt, "GetStatusByLoginInfoResult"},
    {6, "CancelByApikey", kByApikeyIds, ArrayOfInt, "CancelByApikeyResult"},
    {7, "CancelByLoginInfo", kByLoginInfoIds, ArrayOfInt, "CancelByLoginInfoResult"},
    {8, "ReceiveByApikey", kReceiveByApikey, ArrayOfApiReceive, "ReceiveByApikeyResult"},
    {9, "ReceiveByLoginInfo", kReceiveByLoginInfo, ArrayOfApiReceive, "ReceiveByLoginInfoResult"},
    {10, "RemainCreditByApiKey", kRemainCreditByApiKey, Long, "RemainCreditByApiKeyResult"},
    {11, "RemainCreditByLoginInfo", kRemainCreditByLoginInfo, Long, "RemainCreditByLoginInfoResult"},
};

// The one registered renaming of a parameter, registered per operation.
struct ParamRenaming {
  std::string_view operation, param, xmlName;
};
constexpr ParamRenaming kParamRenamings[] = {
    {"SendSimpleByApikey", "message_", "message"},
    {"SendSimpleByLoginInfo", "message_", "message"},
    {"SendArrayByApikey", "message_", "message"},
    {"SendArrayByLoginInfo", "message_", "message"},
};

constexpr PropertyInfo kApiReceiveProperties[] = {
    {"messageid", "messageid", Long}, {"message_", "message", String},
    {"sender", "sender", String},     {"receptor", "receptor", String},
    {"date", "date", Long},
};

// Built once from the table, so the list and the table cannot disagree.
std::string JoinReturnNames() {
  std::string joined;
  for (const auto& op : kOperations) {
    if (!joined.empty()) joined += ';';
    joined += op.returnName;
  }
  return joined;
}

}  // namespace

std::span<const OperationInfo> Operations() { return kOperations; }

const OperationInfo& Operation(int index) { return kOperations[index]; }

const OperationInfo* FindOperation(std::string_view name) {
  for (const auto& op : kOperations)
    if (op.name == name) return &op;
  return nullptr;
}

std::string_view ReturnNames() {
  static const std::string names = JoinReturnNames();
  return names;
}

bool IsReturnName(std::string_view localName) {
  for (const auto& op : kOperations)
    if (EqualsIgnoringAsciiCase(op.returnName, localName)) return true;
  return false;
}

const std::string& Namespace() { return Settings::Instance().ServiceNamespace(); }

std::string ActionTemplate() { return Namespace() + std::string(kOperationNamePlaceholder); }

std::string InterfaceAction() { return ActionTemplate(); }

std::string DefaultAction(std::string_view operationName) {
  std::string action = ActionTemplate();
  if (auto at = action.find(kOperationNamePlaceholder); at != std::string::npos)
    action.replace(at, kOperationNamePlaceholder.size(), operationName);
  return action;
}

std::string_view ParamXmlName(std::string_view operation, std::string_view param) {
  // The parameter first: it rarely matches, and is settled by its length.
  for (const auto& r : kParamRenamings)
    if (EqualsIgnoringAsciiCase(r.param, param) && EqualsIgnoringAsciiCase(r.operation, operation))
      return r.xmlName;
  return param;
}

std::span<const PropertyInfo> ApiReceiveProperties() { return kApiReceiveProperties; }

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

std::string_view ArrayItemName(XsType arrayType) {
  switch (arrayType) {
    case ArrayOfString: return "string";
    case ArrayOfLong: return "long";
    case ArrayOfInt: return "int";
    case ArrayOfApiReceive: return "ApiReceive";
    default: return {};
  }
}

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
