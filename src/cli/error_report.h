#pragma once

#include <exception>
#include <ostream>
#include <string_view>

#include "cli/secret_mask.h"

namespace tolumbra::cli {

enum ExitStatus : int {
  kExitReturned = 0,     // the call returned, whatever the service's status
  kExitCallFailed = 1,   // the call failed: "tolumbra: MESSAGE"
  kExitUsage = 2,        // the command line is wrong: message and a hint to --help
  kExitAborted = 3,      // the silent abort: nothing printed
  kExitStatusNotZero = 4,  // with --fail-status: the call returned a status other than 0
};

// Writes what the operator sees for `error` to `err` and gives the exit
// status. The message is masked (it may quote a request or an address) and
// its control characters escaped. With `json`, a failed call is also written
// there as one object: {"error":KIND,"message":"...","httpstatus":N}, the
// status only where the error carries one; a SOAP fault adds its
// "faultcode", and its "faultactor" where it names one. A `hint` (the address a failed
// connection was tried to and the option that changes it) follows the
// message as a line of its own, and goes into the object as "hint".
int ReportError(const std::exception& error, std::ostream& err, const SecretMask& mask,
                std::ostream* json = nullptr, std::string_view hint = {});

}  // namespace tolumbra::cli
