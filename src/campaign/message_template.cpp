#include "campaign/message_template.h"

#include <algorithm>

#include "platform/exception.h"

namespace tolumbra::campaign {

MessageTemplate::MessageTemplate(std::string_view text) {
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces_.push_back({std::move(literal), false});
    literal.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal += c;
      ++i;
      continue;
    }
    if (c == '}')
      throw Exception("the text's '}' at character " + std::to_string(i + 1) +
                      " closes no field (write }} for a brace)");
    if (c != '{') {
      literal += c;
      continue;
    }
    const size_t close = text.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || text[close] != '}')
      throw Exception("the text's '{' at character " + std::to_string(i + 1) +
                      " opens a field that is not closed (write {{ for a brace)");
    const std::string name(text.substr(i + 1, close - i - 1));
    if (name.empty())
      throw Exception("the text's field at character " + std::to_string(i + 1) +
                      " has no name (write {{}} for braces)");
    flush();
    pieces_.push_back({name, true});
    if (std::ranges::find(fields_, name) == fields_.end()) fields_.push_back(name);
    i = close;
  }
  flush();
}

std::optional<std::string> MessageTemplate::Fill(
    const std::function<std::string_view(const std::string&)>& value, bool allowEmpty,
    std::string& empty) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    if (!piece.field) {
      out += piece.text;
      continue;
    }
    const std::string_view v = value(piece.text);
    if (v.empty() && !allowEmpty) {
      empty = piece.text;
      return std::nullopt;
    }
    out += v;
  }
  return out;
}

}  // namespace tolumbra::campaign
