/*
 * Decodes UTF-8 one sequence at a time to decide what may be printed as it is. SequenceAt does the
 * decoding for both public functions: PrintableText escapes where it finds no valid sequence,
 * IsValidUtf8 gives up there.
 */
#include "cli/printable_text.h"

#include <cstdint>

namespace tolumbra::cli {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the valid UTF-8 sequence at the start of `text`, 0 if there
// is none, and its code point.
size_t SequenceAt(std::string_view text, char32_t& codePoint) {
  // The text must not be empty, since the first byte is read unchecked; both callers test this in
  // their loop condition.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so neither is
  // a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // The minimum rejects overlong forms such as E0 80 80, which decodes to 0 but needs at least
  // 0x800 for three bytes.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

void AppendHexByte(std::string& out, uint8_t b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const size_t length = SequenceAt(text, c);
    if (length == 0) {
      AppendHexByte(out, static_cast<uint8_t>(text[0]));
      // Skips one byte only, so a valid character right after a broken sequence is still
      // recognized.
      text.remove_prefix(1);
      continue;
    }
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexByte(out, static_cast<uint8_t>(c));
    } else if (c >= 0x80 && c <= 0x9F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const size_t length = SequenceAt(text, c);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace tolumbra::cli
