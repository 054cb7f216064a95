#pragma once

// Every JSON the tool writes: one object on one line, built as an
// nlohmann::ordered_json so that its fields keep the order they are added
// in. Integers are exact 64-bit numbers; control characters take JSON's own
// escapes; other characters are written as UTF-8.
//
// Every text enters a Json through one of the functions below, which make
// it valid UTF-8; so the writer may stream the line (a status text can be
// many megabytes, and a whole dump of it would be one more copy), and the
// stream's strict UTF-8 check, which would end a line half written, never
// fires.

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace tolumbra::cli {

using Json = nlohmann::ordered_json;

// Wide text: an unpaired surrogate becomes U+FFFD.
std::string JsonText(std::u16string_view text);

// A message of the tool's (an error, a reason to stop): a byte sequence that
// is not UTF-8 becomes U+FFFD.
std::string JsonMessage(std::string_view text);

// A journal's text (a receiver, a reason, the history): valid UTF-8 as it
// is, other text made printable (\xHH) first, so that no byte of it is lost.
std::string JsonJournalText(std::string_view text);

void WriteJsonLine(std::ostream& out, const Json& value);

}  // namespace tolumbra::cli
