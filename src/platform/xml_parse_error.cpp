#include "platform/xml_parse_error.h"

namespace tolumbra::xml {

std::string_view LineStart(std::string_view line) {
  size_t end = 0;
  for (int chars = 0; end < line.size() && chars < 40; ++chars) {
    if (line[end] == '\n' || line[end] == '\r') break;
    ++end;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
  }
  return line.substr(0, end);
}

std::string ParseErrorMessageFor(std::string_view reason, int line, std::string_view lineStart) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.remove_suffix(1);
  std::string message(reason);
  message += "\r\nLine: ";
  message += std::to_string(line);
  message += "\r\n";
  message.append(lineStart);
  return message;
}

std::string ParseErrorMessage(std::string_view source, std::string_view reason, int line) {
  // Find the start of the reported line (1-based).
  size_t begin = 0;
  for (int n = 1; n < line && begin < source.size(); ++n) {
    size_t nl = source.find('\n', begin);
    if (nl == std::string_view::npos) {
      begin = source.size();
      break;
    }
    begin = nl + 1;
  }
  return ParseErrorMessageFor(reason, line, LineStart(source.substr(begin)));
}

}  // namespace tolumbra::xml
