#pragma once

// The proxy behind every v1Soap reference: turns each operation call into one
// SOAP request posted over HTTP and one answer read back.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "contract/contract.h"
#include "invoke/inv_context.h"
#include "invoke/op_to_soap_dom_convert.h"
#include "transport/http_req_resp.h"
#include "transport/transport_settings.h"
#include "wsdl/operation_outline.h"

namespace tolumbra {

class TWSDLItems;

class THTTPRIO final : public v1Soap, public std::enable_shared_from_this<THTTPRIO> {
 public:
  THTTPRIO();
  ~THTTPRIO() override;
  THTTPRIO(const THTTPRIO&) = delete;
  THTTPRIO& operator=(const THTTPRIO&) = delete;

  // Asking for an interface by identifier. The first request for v1Soap binds
  // the proxy to the contract; any other identifier is refused (nullptr).
  std::shared_ptr<v1Soap> QueryInterface(const InterfaceId& id);

  // Endpoint set directly: direct mode. Splits the address at once.
  void SetURL(const std::string& url);
  const std::string& URL() const;
  // Location of the service description: description mode.
  void SetWSDLLocation(const std::string& location);
  const std::string& WSDLLocation() const noexcept { return wsdlLocation_; }
  // Names of the description's service and port; kept by the description
  // view (ignored while there is none) and cleared by SetWSDLLocation.
  void SetService(std::string name);
  void SetPort(std::string name);
  std::string Service() const;
  std::string Port() const;

  // The namespace of requests and default actions where the description
  // names none (direct mode: always); empty, the build's. Set before the
  // proxy is bound, since binding takes the interface's action from it.
  void SetServiceNamespace(std::string uri) { serviceNamespace_ = std::move(uri); }
  const std::string& ServiceNamespace() const noexcept;

  // The settings both transports take: the call's now, the description
  // loader's now and whenever a new description holder is made. Credentials
  // and proxy go to the call's transport, which passes them to the view.
  void ConfigureTransports(const TransportSettings& settings);

  // Description mode: the operations of the chosen port, the description
  // loaded as a call would load it.
  std::vector<OperationOutline> DescribeOperations();

  THTTPReqResp& HTTPWebNode() noexcept { return *httpWebNode_; }
  TOPToSoapDomConvert& Converter() noexcept { return *converter_; }

  // Called with the operation's name and a copy of the request; changes to the
  // copy are not sent.
  std::function<void(std::string_view methodName, std::u16string& request)> OnBeforeExecute;
  // Called with the operation's name and the response buffer before it is read.
  std::function<void(std::string_view methodName, std::string& response)> OnAfterExecute;

  // v1Soap
  ArrayOfLong SendSimpleByApikey(const std::u16string& apikey, const std::u16string& sender,
                                 const std::u16string& message_, const ArrayOfString& receptor,
                                 int64_t unixdate, int32_t msgmode, int32_t& status,
                                 std::u16string& statusmessage) override;
  ArrayOfLong SendSimpleByLoginInfo(const std::u16string& userName, const std::u16string& password,
                                    const std::u16string& sender, const std::u16string& message_,
                                    const ArrayOfString& receptor, int64_t unixdate,
                                    int32_t msgmode, int32_t& status,
                                    std::u16string& statusmessage) override;
  ArrayOfLong SendArrayByApikey(const std::u16string& apikey, const ArrayOfString& sender,
                                const ArrayOfString& message_, const ArrayOfString& receptor,
                                int64_t unixdate, const ArrayOfInt& msgmode, int32_t& status,
                                std::u16string& statusmessage) override;
  ArrayOfLong SendArrayByLoginInfo(const std::u16string& userName, const std::u16string& password,
                                   const ArrayOfString& sender, const ArrayOfString& message_,
                                   const ArrayOfString& receptor, int64_t unixdate,
                                   const ArrayOfInt& msgmode, int32_t& status,
                                   std::u16string& statusmessage) override;
  ArrayOfInt GetStatusByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                               int32_t& status, std::u16string& statusmessage) override;
  ArrayOfInt GetStatusByLoginInfo(const std::u16string& userName, const std::u16string& password,
                                  const ArrayOfLong& messageid, int32_t& status,
                                  std::u16string& statusmessage) override;
  ArrayOfInt CancelByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                            int32_t& status, std::u16string& statusmessage) override;
  ArrayOfInt CancelByLoginInfo(const std::u16string& userName, const std::u16string& password,
                               const ArrayOfLong& messageid, int32_t& status,
                               std::u16string& statusmessage) override;
  ArrayOfApiReceive ReceiveByApikey(const std::u16string& apikey, const std::u16string& lineNumber,
                                    int16_t isread, int32_t& status,
                                    std::u16string& statusmessage) override;
  ArrayOfApiReceive ReceiveByLoginInfo(const std::u16string& userName,
                                       const std::u16string& password,
                                       const std::u16string& lineNumber, int16_t isread,
                                       int32_t& status, std::u16string& statusmessage) override;
  int64_t RemainCreditByApiKey(const std::u16string& apikey, int32_t& status,
                               std::u16string& statusmessage) override;
  int64_t RemainCreditByLoginInfo(const std::u16string& userName, const std::u16string& password,
                                  int32_t& status, std::u16string& statusmessage) override;

 private:
  template <typename Result, typename... In>
  Result Invoke(OperationId operation, int32_t& status, std::u16string& statusmessage,
                const In&... in);
  void Call(OperationId operation, ValueRef result, std::initializer_list<ValueRef> params);
  void Exchange(const OperationInfo& op);
  void PrepareTransport(const OperationInfo& op);
  void CopyCredentialToView(Credential which, const std::string& value);

  std::unique_ptr<THTTPReqResp> httpWebNode_;
  std::unique_ptr<TOPToSoapDomConvert> converter_;
  std::unique_ptr<TWSDLItems> wsdl_;
  std::string wsdlLocation_;
  std::string serviceNamespace_;
  TransportSettings transportSettings_;
  bool bound_ = false;
  TInvContext context_;
};

}  // namespace tolumbra
