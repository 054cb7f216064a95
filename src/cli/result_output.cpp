#include "cli/result_output.h"

#include <algorithm>
#include <ctime>

#include "cli/json_output.h"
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

// An array is written one element at a time, each serialised by
// nlohmann-json on its own, so the line never needs a document of every
// element (an answer of millions of items would hold it many times over).
// The bytes are those of the whole document written at once: "[", the
// elements joined by ",", "]".
template <typename Items, typename ToJson>
void WriteJsonArray(std::ostream& out, Items& items, ToJson&& toJson) {
  out << '[';
  bool first = true;
  for (auto& item : items) {
    if (!first) out << ',';
    first = false;
    out << toJson(item);
  }
  out << ']';
}

void WriteJsonResult(std::ostream& out, CallResult& result) {
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          out << Json(value);
        } else if constexpr (std::is_same_v<T, ArrayOfApiReceive>) {
          WriteJsonArray(out, value, [](auto& item) {
            Json object = {{"messageid", item.messageid},
                           {"message", JsonText(item.message_)},
                           {"sender", JsonText(item.sender)},
                           {"receptor", JsonText(item.receptor)},
                           {"date", item.date}};
            item = {};  // the texts go as soon as they are copied
            return object;
          });
        } else {
          WriteJsonArray(out, value, [](auto item) { return Json(item); });
        }
      },
      result);
}

}  // namespace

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

void WriteLines(std::ostream& out, const CallOutcome& outcome) {
  WriteResultLines(out, outcome.result);
  out << outcome.status << ' ';
  WriteText(out, outcome.statusmessage);
  out << '\n';
}

void WriteJson(std::ostream& out, CallOutcome outcome) {
  // {"result":...,"status":N,"statusmessage":"..."}: the result is written
  // as it is read from the outcome (see WriteJsonArray), the rest by
  // nlohmann-json as single values.
  out << "{\"result\":";
  WriteJsonResult(out, outcome.result);
  outcome.result = {};
  out << ",\"status\":" << Json(outcome.status);
  // The status text may be many megabytes: its wide form goes before the
  // text is written.
  Json statusmessage = JsonText(outcome.statusmessage);
  outcome.statusmessage = {};
  out << ",\"statusmessage\":" << statusmessage << "}\n";
}

}  // namespace tolumbra::cli
