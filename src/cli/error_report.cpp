#include "cli/error_report.h"

#include "cli/help_text.h"
#include "cli/usage_error.h"
#include "platform/exception.h"

namespace tolumbra::cli {

int ReportError(const std::exception& error, std::ostream& err, const SecretMask& mask) {
  if (dynamic_cast<const EAbort*>(&error)) return kExitAborted;
  err << "tolumbra: " << mask.Apply(error.what()) << '\n';
  if (dynamic_cast<const UsageError*>(&error)) {
    err << kHelpHint << '\n';
    return kExitUsage;
  }
  return kExitCallFailed;
}

}  // namespace tolumbra::cli
