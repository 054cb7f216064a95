/*
 * Writes a call's outcome either as lines or as one JSON object. Both forms visit the result
 * variant, which holds a single number or a list, and put the status and its text after it. They
 * differ in escaping: lines go through PrintableText, JSON strings through JsonString.
 */
#include "cli/result_output.h"

#include <ctime>

#include "cli/printable_text.h"
#include "platform/code_page.h"
#include "platform/integer_text.h"
#include "platform/utf.h"

namespace tolumbra::cli {

namespace {

// Escapes tabs and line breaks inside a field, which lets the caller use a tab between fields and
// one line per message.
std::string Text(std::u16string_view text) {
  return PrintableText(CodePage::System().FromWide(text));
}

template <typename Visitor>
void ForEachResultLine(const CallResult& result, Visitor&& line) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        // The branches are chosen at compile time because the visitor is compiled for every
        // alternative, and only ArrayOfApiReceive has items with these fields. An empty list
        // produces no line at all.
        if constexpr (std::is_same_v<T, int64_t>) {
          line(IntegerText(value));
        } else if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
          for (const auto& r : value)
            line(IntegerText(r.messageid) + '\t' + Text(r.message_) + '\t' + Text(r.sender) +
                 '\t' + Text(r.receptor) + '\t' + IntegerText(r.date) + '\t' +
                 UtcIsoDate(r.date));
        } else {
          for (auto item : value) line(IntegerText(item));
        }
      },
      result);
}

std::string JsonResult(const CallResult& result) {
  return std::visit(
      [&](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          return IntegerText(value);
        } else {
          std::string json = "[";
          for (const auto& item : value) {
            // The opening bracket alone has length 1, so the comma is left out before the first
            // item; an empty list gives "[]".
            if (json.size() > 1) json += ',';
            if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
              json += "{\"messageid\":" + IntegerText(item.messageid) +
                      ",\"message\":" + JsonString(item.message_) +
                      ",\"sender\":" + JsonString(item.sender) +
                      ",\"receptor\":" + JsonString(item.receptor) +
                      ",\"date\":" + IntegerText(item.date) + "}";
            } else {
              json += IntegerText(item);
            }
          }
          return json + "]";
        }
      },
      result);
}

}  // namespace

std::string JsonString(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string json = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      json += "\\u00";
      json += kHex[c >> 4];
      json += kHex[c & 0xF];
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The second unit is then skipped.
      AppendUtf8(json, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so the replacement character U+FFFD
      // stands in for it.
      AppendUtf8(json, 0xFFFD);
    } else {
      AppendUtf8(json, c);
    }
  }
  return json + '"';
}

std::string UtcIsoDate(int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  // The comparison detects a value that a narrower time_t cannot hold, and gmtime_r fails when the
  // year does not fit. Either way the date is empty, which leaves the last column of a message
  // line blank. 86400 gives 1970-01-02T00:00:00Z.
  if (seconds != unixSeconds || !gmtime_r(&seconds, &utc)) return {};
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

// The status line comes last and is written even when the result is an empty list, so it is then
// the only line.
void WriteLines(std::ostream& out, const CallOutcome& outcome) {
  ForEachResultLine(outcome.result, [&](const std::string& line) { out << line << '\n'; });
  out << outcome.status << ' ' << Text(outcome.statusmessage) << '\n';
}

void WriteJson(std::ostream& out, const CallOutcome& outcome) {
  out << "{\"result\":" << JsonResult(outcome.result) << ",\"status\":" << outcome.status
      << ",\"statusmessage\":" << JsonString(outcome.statusmessage) << "}\n";
}

}  // namespace tolumbra::cli
