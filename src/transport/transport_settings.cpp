#include "transport/transport_settings.h"

#include "transport/http_req_resp.h"

namespace tolumbra {

void ApplyTransportSettings(const TransportSettings& settings, THTTPReqResp& transport,
                            bool credentials) {
  using std::chrono::milliseconds;
  if (settings.connectTimeout > milliseconds::zero()) transport.ConnectTimeout = settings.connectTimeout;
  if (settings.sendTimeout > milliseconds::zero()) transport.SendTimeout = settings.sendTimeout;
  if (settings.receiveTimeout > milliseconds::zero()) transport.ReceiveTimeout = settings.receiveTimeout;
  if (settings.totalTimeout > milliseconds::zero()) transport.TotalTimeout = settings.totalTimeout;
  if (settings.maxResponseSize > 0) transport.MaxResponseSize = settings.maxResponseSize;
  if (!settings.proxyBypass.empty()) transport.ProxyByPass = settings.proxyBypass;
  if (!settings.caFile.empty()) transport.CAFile = settings.caFile;
  if (settings.ignoreInvalidCerts) transport.Options += InvokeOption::soIgnoreInvalidCerts;
  if (!credentials) return;
  if (!settings.userName.empty()) transport.SetUserName(settings.userName);
  if (!settings.password.empty()) transport.SetPassword(settings.password);
  if (!settings.proxy.empty()) transport.SetProxy(settings.proxy);
}

}  // namespace tolumbra
