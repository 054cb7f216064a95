#pragma once

#include "platform/exception.h"

namespace tolumbra::cli {

// A command line the tool cannot act on: exit status 2 with a hint to the
// help that covers it (the campaign's for a campaign's line). Its message
// never holds a secret value, only names.
class UsageError final : public Exception {
 public:
  explicit UsageError(std::string message, bool campaign = false)
      : Exception(std::move(message), ErrorKind::kUsage), campaign_(campaign) {}
  bool Campaign() const noexcept { return campaign_; }

 private:
  bool campaign_;
};

}  // namespace tolumbra::cli
