#include "cli/result_output.h"

#include "platform/code_page.h"
#include "platform/integer_text.h"
#include "platform/utf.h"

namespace tolumbra::cli {

namespace {

std::string Text(std::u16string_view text, const SecretMask& mask) {
  return mask.Apply(CodePage::System().FromWide(text));
}

std::u16string Masked(std::u16string_view text, const SecretMask& mask) {
  return Utf8ToUtf16(mask.Apply(Utf16ToUtf8(text)));
}

template <typename Visitor>
void ForEachResultLine(const CallResult& result, const SecretMask& mask, Visitor&& line) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          line(IntegerText(value));
        } else if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
          for (const auto& r : value)
            line(IntegerText(r.messageid) + '\t' + Text(r.message_, mask) + '\t' +
                 Text(r.sender, mask) + '\t' + Text(r.receptor, mask) + '\t' +
                 IntegerText(r.date));
        } else {
          for (auto item : value) line(IntegerText(item));
        }
      },
      result);
}

std::string JsonResult(const CallResult& result, const SecretMask& mask) {
  return std::visit(
      [&](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          return IntegerText(value);
        } else {
          std::string json = "[";
          for (const auto& item : value) {
            if (json.size() > 1) json += ',';
            if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
              json += "{\"messageid\":" + IntegerText(item.messageid) +
                      ",\"message\":" + JsonString(Masked(item.message_, mask)) +
                      ",\"sender\":" + JsonString(Masked(item.sender, mask)) +
                      ",\"receptor\":" + JsonString(Masked(item.receptor, mask)) +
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
      AppendUtf8(json, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(json, 0xFFFD);
    } else {
      AppendUtf8(json, c);
    }
  }
  return json + '"';
}

void WriteLines(std::ostream& out, const CallOutcome& outcome, const SecretMask& mask) {
  ForEachResultLine(outcome.result, mask, [&](const std::string& line) { out << line << '\n'; });
  out << outcome.status << ' ' << Text(outcome.statusmessage, mask) << '\n';
}

void WriteJson(std::ostream& out, const CallOutcome& outcome, const SecretMask& mask) {
  out << "{\"result\":" << JsonResult(outcome.result, mask) << ",\"status\":" << outcome.status
      << ",\"statusmessage\":" << JsonString(Masked(outcome.statusmessage, mask)) << "}\n";
}

}  // namespace tolumbra::cli
