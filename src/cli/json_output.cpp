#include "cli/json_output.h"

#include "cli/printable_text.h"
#include "platform/utf.h"

namespace tolumbra::cli {

std::string JsonText(std::u16string_view text) { return Utf16ToUtf8(text); }

std::string JsonMessage(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
}

std::string JsonJournalText(std::string_view text) {
  return IsValidUtf8(text) ? std::string(text) : PrintableText(text);
}

void WriteJsonLine(std::ostream& out, const Json& value) { out << value << '\n'; }

}  // namespace tolumbra::cli
