#pragma once

// Shared pieces of the hardening tests: descriptor counting, proxies with
// short limits, and the outcome of a call as kind and message.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "invoke/http_rio.h"

namespace tolumbra::hardening {

// Entries of /proc/self/fd; with `socketsOnly` only those that are sockets.
size_t OpenDescriptorCount(bool socketsOnly = false);
// What each open descriptor refers to, one per line, for failure messages.
std::string OpenDescriptors();
// True once at most `baseline` descriptors are open; false when `limit`
// passes first (closing on the far side of a socket takes a moment).
bool DescriptorsBackTo(size_t baseline, std::chrono::milliseconds limit = std::chrono::seconds(10),
                       bool socketsOnly = false);

// A description-mode proxy for `location`, as the factory makes it, with the
// call's and the description fetch's time limits set when `limitMs` > 0.
std::shared_ptr<THTTPRIO> DescriptionProxy(const std::string& location, int limitMs = 0);

// A description without a service of its own that imports `locations`, so
// every lookup falls through to its imports.
std::string Importing(const std::vector<std::string>& locations);

struct Outcome {
  std::string kind;  // "none", "ESOAPHTTPException", ..., "Exception", "EAbort"
  std::string message;
  int statusCode = 0;
};
// Runs `call` and names what it ended in.
Outcome Run(const std::function<void()>& call);

// One RemainCreditByApiKey call through `proxy`; the credit is returned
// through `credit` when the call succeeds.
Outcome CallCredit(v1Soap& proxy, const std::u16string& apiKey = u"key", int64_t* credit = nullptr,
                   std::u16string* statusMessage = nullptr);

}  // namespace tolumbra::hardening
