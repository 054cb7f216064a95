/*
 * Quotes a field only where its content calls for it, and marks formula starts as text before
 * that.
 */
#include "platform/csv_writer.h"

#include <csv.h>

namespace tolumbra::csv {

std::string Field(std::string_view text, char separator) {
  const char special[] = {separator, '"', '\r', '\n', '\0'};
  const bool plain = text.find_first_of(special) == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  // The worst case is text made up of quotes: a single one becomes four bytes, 1 * 2 + 2.
  std::string out(text.size() * 2 + 2, '\0');
  out.resize(csv_write(out.data(), out.size(), text.data(), text.size()));
  return out;
}

std::string TextField(std::string_view text, char separator) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (text.empty() || kFormulaStarts.find(text.front()) == std::string_view::npos)
    return Field(text, separator);
  // The mark goes in before quoting, so -5,2 is written as "'-5,2" with a comma separator.
  return Field("'" + std::string(text), separator);
}

}  // namespace tolumbra::csv
