#include "transport/transport_settings.h"

#include "transport/http_req_resp.h"

namespace tolumbra {

void ApplyTransportSettings(const TransportSettings& settings, THTTPReqResp& transport,
                            bool credentials) {
  const TransportLimits& limits = settings.limits;
  using std::chrono::milliseconds;
  if (limits.connectTimeout > milliseconds::zero()) transport.ConnectTimeout = limits.connectTimeout;
  if (limits.sendTimeout > milliseconds::zero()) transport.SendTimeout = limits.sendTimeout;
  if (limits.receiveTimeout > milliseconds::zero()) transport.ReceiveTimeout = limits.receiveTimeout;
  if (limits.totalTimeout > milliseconds::zero()) transport.TotalTimeout = limits.totalTimeout;
  if (limits.maxResponseSize > 0) transport.MaxResponseSize = limits.maxResponseSize;
  if (!settings.proxyBypass.empty()) transport.ProxyByPass = settings.proxyBypass;
  if (!settings.caFile.empty()) transport.CAFile = settings.caFile;
  if (settings.ignoreInvalidCerts) transport.Options += InvokeOption::soIgnoreInvalidCerts;
  if (settings.onExchange) transport.OnExchange = settings.onExchange;
  if (!credentials) return;
  if (!settings.userName.empty()) transport.SetUserName(settings.userName);
  if (!settings.password.empty()) transport.SetPassword(settings.password);
  if (!settings.proxy.empty()) transport.SetProxy(settings.proxy);
}

}  // namespace tolumbra
