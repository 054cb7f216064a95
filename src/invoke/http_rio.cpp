/*
 * Turns each v1Soap call into one SOAP POST and reads the answer into the caller's own variables.
 * An operation method goes through Invoke, which packs references to its arguments, then Call,
 * which checks the proxy and stores them in context_, then Exchange, which writes, sends and
 * reads. The endpoint comes from a URL set directly or from the description held in wsdl_; setting
 * either to a non-empty value empties the other. QueryInterface must have accepted the contract's
 * identifier before the first call, and calls on one proxy must not overlap, since they share
 * context_ and the transport.
 */
#include "invoke/http_rio.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "invoke/mime_package.h"
#include "platform/exception.h"
#include "platform/utf.h"
#include "soap/request_writer.h"
#include "wsdl/wsdl_items.h"
#include "wsdl/operation_outline.h"
#include "wsdl/wsdl_lookup.h"

namespace tolumbra {

namespace {

// Description mode: record the operation on the view, then ask the description.
class DescriptionNamespaceSource final : public IOperationNamespaceSource {
 public:
  // Both arguments are kept as references, so the source must not outlive them; Exchange makes one
  // for a single WriteRequest.
  DescriptionNamespaceSource(TWSDLItems& items, const std::string& serviceNamespace)
      : items_(items), ns_(serviceNamespace) {}
  std::u16string OperationNamespace(const OperationInfo& op) override {
    items_.View().Operation = std::string(op.name);
    return LookupOperationNamespace(items_, op.name, ns_);
  }

 private:
  TWSDLItems& items_;
  const std::string& ns_;
};

}  // namespace

THTTPRIO::THTTPRIO()
    : httpWebNode_(std::make_unique<THTTPReqResp>()),
      converter_(std::make_unique<TOPToSoapDomConvert>()) {
  // The callback holds a bare this. That holds because the proxy owns the transport and cannot be
  // copied.
  httpWebNode_->OnCredentialsChanged = [this](Credential which, const std::string& value) {
    CopyCredentialToView(which, value);
  };
}

// Defined here because the header only forward-declares TWSDLItems, and destroying wsdl_ needs the
// complete type.
THTTPRIO::~THTTPRIO() = default;

// The proxy must already be owned by a shared_ptr, or shared_from_this throws. The reference
// returned shares that ownership, so it keeps the whole proxy alive. Asking again is harmless: the
// same settings are made once more.
std::shared_ptr<v1Soap> THTTPRIO::QueryInterface(const InterfaceId& id) {
  if (!contract::IsRegistered(id)) return nullptr;
  bound_ = true;
  converter_->Options += ConverterOption::soDocument;
  converter_->Options -= ConverterOption::soLiteralParams;
  // This action lasts only until a call: PrepareTransport sets the operation's own before each
  // POST.
  httpWebNode_->SetSoapAction(contract::InterfaceAction(ServiceNamespace()));
  return std::shared_ptr<v1Soap>(shared_from_this(), this);
}

void THTTPRIO::SetURL(const std::string& url) {
  httpWebNode_->SetURL(url);
  // Direct mode: the description location is emptied like any setting of it,
  // which also makes the holder, so a URL cleared later leaves description
  // mode with an empty location rather than with nothing set.
  if (!url.empty()) SetWSDLLocation({});
}

const std::string& THTTPRIO::URL() const { return httpWebNode_->URL(); }

void THTTPRIO::SetWSDLLocation(const std::string& location) {
  // The two setters call each other but cannot loop: each passes an empty string, and an empty
  // string never triggers the call back.
  if (!location.empty() && httpWebNode_->URLSetDirectly()) httpWebNode_->SetURL({});
  // A new view starts without credentials: it takes only those set on the
  // transport from now on.
  if (!wsdl_) {
    wsdl_ = std::make_unique<TWSDLItems>();
    ApplyTransportSettings(transportSettings_, wsdl_->Loader().Transport(), false);
  }
  wsdl_->SetLocation(location);
  // A copy of the proxy's own, so that WSDLLocation() can answer inline in the header, where
  // TWSDLItems is incomplete, and before any holder exists.
  wsdlLocation_ = location;
}

// Give the location first and the names after it. Until a location or a non-empty URL has been set
// there is no holder, and the name is dropped without an error.
void THTTPRIO::SetService(std::string name) {
  if (wsdl_) wsdl_->SetService(std::move(name));
}

void THTTPRIO::SetPort(std::string name) {
  if (wsdl_) wsdl_->SetPort(std::move(name));
}

const std::string& THTTPRIO::ServiceNamespace() const noexcept {
  return serviceNamespace_.empty() ? contract::Namespace() : serviceNamespace_;
}

void THTTPRIO::ConfigureTransports(const TransportSettings& settings) {
  // Kept as well as applied, because a holder made later in SetWSDLLocation has to start with the
  // same settings.
  transportSettings_ = settings;
  ApplyTransportSettings(settings, *httpWebNode_, true);
  if (wsdl_) ApplyTransportSettings(settings, wsdl_->Loader().Transport(), false);
}

std::string THTTPRIO::Service() const { return wsdl_ ? wsdl_->Service() : std::string(); }

std::string THTTPRIO::Port() const { return wsdl_ ? wsdl_->Port() : std::string(); }

void THTTPRIO::CopyCredentialToView(Credential which, const std::string& value) {
  // Only a view that exists when the value is set takes it.
  if (!wsdl_) return;
  TWSDLView& view = wsdl_->View();
  // There is no default branch: a new Credential value would not reach the view until it gets a
  // case here.
  switch (which) {
    case Credential::UserName: view.UserName = value; return;
    case Credential::Password: view.Password = value; return;
    case Credential::Proxy: view.Proxy = value; return;
  }
}

// The status pair is taken ahead of the in values but put back behind them, which is the declared
// order: RemainCreditByApiKey gives {apikey, status, statusmessage}. The references point at the
// caller's arguments and at the local result, and context_ still holds them after the return, so
// it may be read only while the call runs.
template <typename Result, typename... In>
Result THTTPRIO::Invoke(OperationId operation, int32_t& status, std::u16string& statusmessage,
                        const In&... in) {
  Result result{};
  Call(operation, &result, {ValueRef(&in)..., ValueRef(&status), ValueRef(&statusmessage)});
  return result;
}

void THTTPRIO::Call(OperationId operation, ValueRef result, std::initializer_list<ValueRef> params) {
  const std::string uuid(v1Soap::kId.text);
  if (!converter_) throw Exception("No Native to Message converter set");
  if (!httpWebNode_) throw Exception("No Message processing node set");
  if (!bound_) throw Exception("Interface not registered, UUID = " + uuid);

  const OperationInfo& op = contract::Operation(operation);
  context_.result = result;
  // Copied, because the array behind an initializer_list lives no longer than the call expression
  // in Invoke.
  context_.params.assign(params.begin(), params.end());
  // Cleared before anything can fail; otherwise an error while writing this request would report
  // the previous call's POST as sent.
  httpWebNode_->ForgetRequestSent();
  try {
    Exchange(op);
  } catch (Exception& e) {
    // The caller learns from the error itself whether the service may have
    // acted: a failure before the POST left says nothing was sent.
    e.SetRequestSent(httpWebNode_->RequestSent());
    // A bare throw passes on the same object, so the mark just set and the derived type both
    // survive. Exceptions not derived from Exception pass through without a mark.
    throw;
  }
}

void THTTPRIO::Exchange(const OperationInfo& op) {
  // The request is written before the action and endpoint are settled; in
  // description mode this is where the description is first loaded.
  std::string request;
  // With neither a URL nor a holder this is false: the request is written with the contract's
  // namespace, and PrepareTransport then throws before anything is sent.
  const bool descriptionMode = !httpWebNode_->URLSetDirectly() && wsdl_;
  // The namespace, action and endpoint lookups of this call share the
  // documents the description imports: each is fetched once per call.
  std::optional<TWSDLItems::CallScope> callImports;
  // The optional opens the scope only in description mode, yet keeps it open past this block until
  // Exchange returns or throws, so that PrepareTransport is covered too.
  if (descriptionMode) callImports.emplace(*wsdl_);
  if (descriptionMode) {
    DescriptionNamespaceSource ns(*wsdl_, ServiceNamespace());
    request = converter_->WriteRequest(op, context_.params, ns);
  } else {
    ContractNamespaceSource ns(ServiceNamespace());
    request = converter_->WriteRequest(op, context_.params, ns);
  }

  // Comes before the hook, so OnBeforeExecute is not called for a request that has no endpoint.
  PrepareTransport(op);

  if (OnBeforeExecute) {
    std::u16string copy = Utf8ToUtf16(request);
    OnBeforeExecute(op.name, copy);
  }

  // The answer is read as it arrives, bounded by the exchange's time limit,
  // and never held whole; the hook that is shown the answer and a multipart
  // package need it whole.
  THTTPReqResp& node = *httpWebNode_;
  xml::PushOptions limits;
  limits.deadline = std::chrono::steady_clock::time_point::max();
  limits.onDeadline = [&node] { node.FailTimedOut(); };
  std::unique_ptr<ResponseReading> reading;
  std::exception_ptr readFailure;  // raised once the exchange has ended well
  std::string whole;
  bool keepWhole = false;
  bool started = false;
  // Put off until the first piece arrives, because the boundary and the deadline are asked of the
  // node while the exchange is under way. It must run once per call, which started ensures.
  auto begin = [&] {
    started = true;
    keepWhole = OnAfterExecute || !node.MimeBoundary().empty();
    // Must be set before BeginResponse, which takes limits by value: a later change would not
    // reach the reading.
    limits.deadline = node.Deadline();
    if (!keepWhole) reading = converter_->BeginResponse(op, context_.result, context_.params, limits);
  };
  node.Execute(request, [&](std::string_view piece) {
    if (!started) begin();
    if (keepWhole) {
      whole.append(piece);
      return;
    }
    // Once reading has failed, later pieces are dropped, but Execute still runs to its end.
    if (readFailure) return;
    try {
      reading->Feed(piece);
    } catch (...) {
      // A transport error still to come wins over this one.
      readFailure = std::current_exception();
    }
  });
  // An answer without a body delivers no piece. begin() must still run, or reading would be null
  // at Finish below.
  if (!started) begin();
  if (readFailure) std::rethrow_exception(readFailure);
  if (!keepWhole) {
    reading->Finish();
    return;
  }

  if (OnAfterExecute) OnAfterExecute(op.name, whole);
  // The view is taken only after the hook, which gets the buffer itself and may change or resize
  // it. Unlike changes to the request copy, changes made there are what gets read. For a multipart
  // answer the hook sees the whole package, not just its SOAP part.
  std::string_view body = whole;
  if (!node.MimeBoundary().empty()) body = SoapPartOfPackage(whole, node.MimeBoundary(), node.ContentType());
  reading = converter_->BeginResponse(op, context_.result, context_.params, limits);
  reading->Feed(body);
  reading->Finish();
}

std::vector<OperationOutline> THTTPRIO::DescribeOperations() {
  // Testing the holder alone would not do: a non-empty SetURL makes one with an empty location.
  if (!wsdl_ || wsdl_->FileName().empty())
    throw ESOAPHTTPException("No WSDL property was set in the THTTPRIO component");
  return LookupOperations(*wsdl_);
}

// Settles the action, and in description mode the endpoint, before each POST. In direct mode
// SetURL has already given the transport its address, so only the action is left.
void THTTPRIO::PrepareTransport(const OperationInfo& op) {
  if (httpWebNode_->URLSetDirectly()) {
    httpWebNode_->SetSoapAction(contract::DefaultAction(op.name, ServiceNamespace()));
    return;
  }
  if (!wsdl_)
    throw ESOAPHTTPException(
        "No WSDL or URL property was set in the THTTPRIO component. You must set the WSDL or URL "
        "property before invoking the Web Service");
  // Both lookups below read the description, so it has to be loaded first.
  wsdl_->EnsureLoaded();
  httpWebNode_->SetSoapAction(LookupSoapAction(*wsdl_, op.name, ServiceNamespace()));
  httpWebNode_->PrepareEndpoint(LookupEndpoint(*wsdl_));
}

// ---- v1Soap: each operation is its row of the contract, its status pair and its in values.

ArrayOfLong THTTPRIO::SendSimpleByApikey(const std::u16string& apikey, const std::u16string& sender,
                                         const std::u16string& message_,
                                         const ArrayOfString& receptor, int64_t unixdate,
                                         int32_t msgmode, int32_t& status,
                                         std::u16string& statusmessage) {
  // The in values must stand in declared order. Each is referenced under the type it has here,
  // unixdate as int64_t and msgmode as int32_t, without conversion, so changing a parameter's type
  // changes what the converter is handed.
  return Invoke<ArrayOfLong>(OperationId::SendSimpleByApikey, status, statusmessage, apikey,
                             sender, message_, receptor, unixdate, msgmode);
}

ArrayOfLong THTTPRIO::SendSimpleByLoginInfo(const std::u16string& userName,
                                            const std::u16string& password,
                                            const std::u16string& sender,
                                            const std::u16string& message_,
                                            const ArrayOfString& receptor, int64_t unixdate,
                                            int32_t msgmode, int32_t& status,
                                            std::u16string& statusmessage) {
  return Invoke<ArrayOfLong>(OperationId::SendSimpleByLoginInfo, status, statusmessage, userName,
                             password, sender, message_, receptor, unixdate, msgmode);
}

ArrayOfLong THTTPRIO::SendArrayByApikey(const std::u16string& apikey, const ArrayOfString& sender,
                                        const ArrayOfString& message_,
                                        const ArrayOfString& receptor, int64_t unixdate,
                                        const ArrayOfInt& msgmode, int32_t& status,
                                        std::u16string& statusmessage) {
  // An array goes as one reference, however many elements it has: this call passes eight, six in
  // values and the status pair.
  return Invoke<ArrayOfLong>(OperationId::SendArrayByApikey, status, statusmessage, apikey, sender,
                             message_, receptor, unixdate, msgmode);
}

ArrayOfLong THTTPRIO::SendArrayByLoginInfo(const std::u16string& userName,
                                           const std::u16string& password,
                                           const ArrayOfString& sender,
                                           const ArrayOfString& message_,
                                           const ArrayOfString& receptor, int64_t unixdate,
                                           const ArrayOfInt& msgmode, int32_t& status,
                                           std::u16string& statusmessage) {
  return Invoke<ArrayOfLong>(OperationId::SendArrayByLoginInfo, status, statusmessage, userName,
                             password, sender, message_, receptor, unixdate, msgmode);
}

ArrayOfInt THTTPRIO::GetStatusByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                                       int32_t& status, std::u16string& statusmessage) {
  return Invoke<ArrayOfInt>(OperationId::GetStatusByApikey, status, statusmessage, apikey,
                            messageid);
}

ArrayOfInt THTTPRIO::GetStatusByLoginInfo(const std::u16string& userName,
                                          const std::u16string& password,
                                          const ArrayOfLong& messageid, int32_t& status,
                                          std::u16string& statusmessage) {
  return Invoke<ArrayOfInt>(OperationId::GetStatusByLoginInfo, status, statusmessage, userName,
                            password, messageid);
}

ArrayOfInt THTTPRIO::CancelByApikey(const std::u16string& apikey, const ArrayOfLong& messageid,
                                    int32_t& status, std::u16string& statusmessage) {
  return Invoke<ArrayOfInt>(OperationId::CancelByApikey, status, statusmessage, apikey, messageid);
}

ArrayOfInt THTTPRIO::CancelByLoginInfo(const std::u16string& userName,
                                       const std::u16string& password,
                                       const ArrayOfLong& messageid, int32_t& status,
                                       std::u16string& statusmessage) {
  return Invoke<ArrayOfInt>(OperationId::CancelByLoginInfo, status, statusmessage, userName,
                            password, messageid);
}

ArrayOfApiReceive THTTPRIO::ReceiveByApikey(const std::u16string& apikey,
                                            const std::u16string& lineNumber, int16_t isread,
                                            int32_t& status, std::u16string& statusmessage) {
  // isread is referenced as the int16_t it is; widening it here would hand over another type.
  return Invoke<ArrayOfApiReceive>(OperationId::ReceiveByApikey, status, statusmessage, apikey,
                                   lineNumber, isread);
}

ArrayOfApiReceive THTTPRIO::ReceiveByLoginInfo(const std::u16string& userName,
                                               const std::u16string& password,
                                               const std::u16string& lineNumber, int16_t isread,
                                               int32_t& status, std::u16string& statusmessage) {
  return Invoke<ArrayOfApiReceive>(OperationId::ReceiveByLoginInfo, status, statusmessage,
                                   userName, password, lineNumber, isread);
}

int64_t THTTPRIO::RemainCreditByApiKey(const std::u16string& apikey, int32_t& status,
                                       std::u16string& statusmessage) {
  // Invoke starts the number at 0, so 0 is also what comes back if the reading leaves the result
  // untouched.
  return Invoke<int64_t>(OperationId::RemainCreditByApiKey, status, statusmessage, apikey);
}

int64_t THTTPRIO::RemainCreditByLoginInfo(const std::u16string& userName,
                                          const std::u16string& password, int32_t& status,
                                          std::u16string& statusmessage) {
  return Invoke<int64_t>(OperationId::RemainCreditByLoginInfo, status, statusmessage, userName,
                         password);
}

}  // namespace tolumbra
