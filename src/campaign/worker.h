#pragma once

// One worker of a sending campaign: a thread with a proxy of its own that
// takes batches from the exchange, makes one SendArrayByApikey call for
// each, and reports what became of it.

#include <cstdint>
#include <memory>
#include <string>

#include "campaign/exchange.h"
#include "campaign/sender.h"

namespace tolumbra::campaign {

class Worker final {
 public:
  // `unixdate` goes with every call: when the service is to deliver, 0 at once.
  Worker(const ServiceOptions& service, const std::u16string& apikey, int64_t msgmode,
         int64_t unixdate);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Until the exchange closes.
  void Run(Exchange& exchange);

 private:
  Outcome Call(Batch batch);

  std::shared_ptr<v1Soap> soap_;
  std::u16string apikey_;
  int32_t msgmode_;
  int64_t unixdate_;
};

}  // namespace tolumbra::campaign
