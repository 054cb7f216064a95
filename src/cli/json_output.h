#pragma once

// Every JSON the tool writes: one object on one line, built as an
// nlohmann::ordered_json so that its fields keep the order they are added
// in. Integers are exact 64-bit numbers; control characters take JSON's own
// escapes; other characters are written as UTF-8. Wide text goes in through
// Utf16ToUtf8 (an unpaired surrogate becomes U+FFFD), and a byte that is
// not valid UTF-8 and still reaches the writer becomes U+FFFD too, never an
// error that would lose the whole object.

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace tolumbra::cli {

using Json = nlohmann::ordered_json;

void WriteJsonLine(std::ostream& out, const Json& value);

// Journal texts for JSON: valid UTF-8 as it is, other text made printable
// (\xHH) first, so that no byte of it is lost in the replacement.
std::string JsonText(std::string_view text);

}  // namespace tolumbra::cli
