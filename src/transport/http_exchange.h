#pragma once

// One HTTP exchange of a transport as it went over the wire, told to the
// transport's owner as the exchange ends, succeeded or failed, for a
// program that shows the traffic.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolumbra {

struct HttpExchange {
  std::string_view method;  // "GET" or "POST"
  std::string_view url;     // as set, credentials written into it included
  const std::vector<std::string>& requestHead;   // request line and header lines as sent; empty when none left
  std::string_view requestBody;
  const std::vector<std::string>& responseHead;  // the final answer's status line and header lines
  std::string_view responseBody;                 // as received; empty when refused at its head
  std::chrono::microseconds elapsed;
  std::exception_ptr failure;  // null when the exchange succeeded
};

// Must not throw: it runs inside the exchange.
using HttpExchangeObserver = std::function<void(const HttpExchange&)>;

}  // namespace tolumbra
