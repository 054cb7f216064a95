/*
 * Formats the message of a failed parse by locating the reported line in the source and quoting
 * its start.
 */
#include "platform/xml_parse_error.h"

namespace tolumbra::xml {

std::string ParseErrorMessage(std::string_view source, std::string_view reason, int line) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.remove_suffix(1);

  // Find the start of the reported line (1-based).
  size_t begin = 0;
  for (int n = 1; n < line && begin < source.size(); ++n) {
    size_t nl = source.find('\n', begin);
    if (nl == std::string_view::npos) {
      // Fewer lines than reported: the excerpt stays empty, since begin sits at the end.
      begin = source.size();
      break;
    }
    begin = nl + 1;
  }
  // Up to 40 characters, never splitting a UTF-8 sequence.
  size_t end = begin;
  for (int chars = 0; end < source.size() && chars < 40; ++chars) {
    if (source[end] == '\n' || source[end] == '\r') break;
    ++end;
    while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80) ++end;
  }

  std::string message(reason);
  message += "\r\nLine: ";
  message += std::to_string(line);
  message += "\r\n";
  message.append(source.substr(begin, end - begin));
  return message;
}

}  // namespace tolumbra::xml
