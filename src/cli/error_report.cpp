#include "cli/error_report.h"

#include <string_view>

#include "cli/campaign_line.h"
#include "cli/help_text.h"
#include "cli/json_output.h"
#include "cli/printable_text.h"
#include "cli/usage_error.h"
#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::cli {

namespace {

// The error's class by its name: the system's kinds of error.
std::string_view ClassName(const std::exception& error) {
  if (dynamic_cast<const ESOAPHTTPException*>(&error)) return "ESOAPHTTPException";
  if (dynamic_cast<const ERemotableException*>(&error)) return "ERemotableException";
  if (dynamic_cast<const ESOAPDomConvertError*>(&error)) return "ESOAPDomConvertError";
  if (dynamic_cast<const EDOMParseError*>(&error)) return "EDOMParseError";
  if (dynamic_cast<const EXMLDocError*>(&error)) return "EXMLDocError";
  if (dynamic_cast<const EConvertError*>(&error)) return "EConvertError";
  return "Exception";
}

}  // namespace

int ReportError(const std::exception& error, std::ostream& err, const SecretMask& mask,
                std::ostream* json, std::string_view hint) {
  const auto* failure = dynamic_cast<const Exception*>(&error);
  const ErrorKind kind = failure ? failure->Kind() : ErrorKind::kGeneral;
  if (kind == ErrorKind::kAbort) return kExitAborted;
  const std::string message = mask.Apply(error.what());
  err << "tolumbra: " << PrintableText(message) << '\n';
  // An address may carry credentials, and comes from the command line or a description.
  const std::string maskedHint = hint.empty() ? std::string() : mask.Apply(std::string(hint));
  if (!maskedHint.empty()) err << "tolumbra: hint: " << PrintableText(maskedHint) << '\n';
  if (kind == ErrorKind::kUsage) {
    const auto* usage = dynamic_cast<const UsageError*>(&error);
    err << (usage && usage->Campaign() ? kCampaignHelpHint : kHelpHint) << '\n';
    return kExitUsage;
  }
  if (json) {
    Json object;
    object["error"] = ClassName(error);
    object["message"] = JsonMessage(message);
    if (auto http = dynamic_cast<const ESOAPHTTPException*>(&error); http && http->StatusCode() != 0)
      object["httpstatus"] = http->StatusCode();
    // A fault's code and actor come from the service: masked like the message.
    if (auto fault = dynamic_cast<const ERemotableException*>(&error)) {
      object["faultcode"] = JsonMessage(mask.Apply(Utf16ToUtf8(fault->FaultCode())));
      if (!fault->FaultActor().empty())
        object["faultactor"] = JsonMessage(mask.Apply(Utf16ToUtf8(fault->FaultActor())));
    }
    if (!maskedHint.empty()) object["hint"] = JsonMessage(maskedHint);
    WriteJsonLine(*json, object);
  }
  return kExitCallFailed;
}

}  // namespace tolumbra::cli
