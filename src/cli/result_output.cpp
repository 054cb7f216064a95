#include "cli/result_output.h"

#include <algorithm>
#include <ctime>

#include "cli/printable_text.h"
#include "platform/code_page.h"
#include "platform/integer_text.h"
#include "platform/utf.h"

namespace tolumbra::cli {

namespace {

// Long texts are converted and written a piece at a time, so output never
// holds a second whole copy of a received text; a piece never splits a
// surrogate pair.
template <typename Write>
void ForEachPiece(std::u16string_view text, Write&& write) {
  constexpr size_t kPiece = size_t{1} << 16;
  while (!text.empty()) {
    size_t length = std::min(kPiece, text.size());
    if (length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    write(text.substr(0, length));
    text.remove_prefix(length);
  }
}

void WriteText(std::ostream& out, std::u16string_view text) {
  ForEachPiece(text, [&](std::u16string_view piece) {
    out << PrintableText(CodePage::System().FromWide(piece));
  });
}

void AppendJsonCharacters(std::string& json, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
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
      AppendUtf8(json, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(json, 0xFFFD);
    } else {
      AppendUtf8(json, c);
    }
  }
}

void WriteJsonString(std::ostream& out, std::u16string_view text) {
  out << '"';
  std::string piece;
  ForEachPiece(text, [&](std::u16string_view wide) {
    piece.clear();
    AppendJsonCharacters(piece, wide);
    out << piece;
  });
  out << '"';
}

void WriteResultLines(std::ostream& out, const CallResult& result) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          out << IntegerText(value) << '\n';
        } else if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
          for (const auto& r : value) {
            out << IntegerText(r.messageid) << '\t';
            WriteText(out, r.message_);
            out << '\t';
            WriteText(out, r.sender);
            out << '\t';
            WriteText(out, r.receptor);
            out << '\t' << IntegerText(r.date) << '\t' << UtcIsoDate(r.date) << '\n';
          }
        } else {
          for (auto item : value) out << IntegerText(item) << '\n';
        }
      },
      result);
}

void WriteJsonResult(std::ostream& out, const CallResult& result) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          out << IntegerText(value);
        } else {
          out << '[';
          bool first = true;
          for (const auto& item : value) {
            if (!first) out << ',';
            first = false;
            if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
              out << "{\"messageid\":" << IntegerText(item.messageid) << ",\"message\":";
              WriteJsonString(out, item.message_);
              out << ",\"sender\":";
              WriteJsonString(out, item.sender);
              out << ",\"receptor\":";
              WriteJsonString(out, item.receptor);
              out << ",\"date\":" << IntegerText(item.date) << '}';
            } else {
              out << IntegerText(item);
            }
          }
          out << ']';
        }
      },
      result);
}

}  // namespace

std::string JsonString(std::u16string_view text) {
  std::string json = "\"";
  AppendJsonCharacters(json, text);
  return json + '"';
}

std::string UtcIsoDate(int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  if (seconds != unixSeconds || !gmtime_r(&seconds, &utc)) return {};
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

void WriteLines(std::ostream& out, const CallOutcome& outcome) {
  WriteResultLines(out, outcome.result);
  out << outcome.status << ' ';
  WriteText(out, outcome.statusmessage);
  out << '\n';
}

void WriteJson(std::ostream& out, const CallOutcome& outcome) {
  out << "{\"result\":";
  WriteJsonResult(out, outcome.result);
  out << ",\"status\":" << outcome.status << ",\"statusmessage\":";
  WriteJsonString(out, outcome.statusmessage);
  out << "}\n";
}

}  // namespace tolumbra::cli
