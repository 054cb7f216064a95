#pragma once

#include "platform/exception.h"

namespace tolumbra::cli {

// A command line the tool cannot act on: exit status 2 with a hint to --help.
// Its message never holds a secret value, only names.
class UsageError final : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tolumbra::cli
