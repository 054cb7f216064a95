// Decoding of the message box's lines, checked against a plain reading of
// the rule: "+" is a space; "%" and the (at most) two characters after it are
// one escape, giving its byte when they are one or two hexadecimal digits of
// a value from 1 to 255, and nothing otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/message_line.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Reference(std::string_view line) {
  std::string out;
  size_t i = 0;
  auto at = [&](size_t k) { return line[k] == '+' ? ' ' : line[k]; };
  while (i < line.size()) {
    const char c = at(i);
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t rest = line.size() - i - 1;
    if (rest == 0) break;
    if (rest == 1) {
      const int d = Hex(at(i + 1));
      if (d > 0) out.push_back(static_cast<char>(d));
      break;
    }
    const int hi = Hex(at(i + 1));
    const int lo = Hex(at(i + 2));
    if (hi >= 0 && lo >= 0 && hi * 16 + lo > 0) out.push_back(static_cast<char>(hi * 16 + lo));
    i += 3;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tolumbra::DecodeMessageLine(text) != Reference(text)) std::abort();

  // The same bytes as the lines of a message box: each decoded line and a
  // carriage return, an empty last line not counted.
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
    lines.emplace_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  lines.emplace_back(text.substr(from));
  std::string expected;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == lines.size() && lines[i].empty()) break;
    expected += Reference(lines[i]) + '\r';
  }
  if (tolumbra::BuildMessage(lines) != expected) std::abort();
  return 0;
}
