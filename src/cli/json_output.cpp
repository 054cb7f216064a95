#include "cli/json_output.h"

#include "cli/printable_text.h"
#include "platform/utf.h"

namespace tolumbra::cli {

void WriteJsonLine(std::ostream& out, const Json& value) {
  out << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::string JsonText(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : PrintableText(text);
}

}  // namespace tolumbra::cli
