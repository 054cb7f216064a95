#pragma once

// CSV (RFC 4180) written one field at a time through libcsv.

#include <string>
#include <string_view>

namespace tolumbra::csv {

// One field written as CSV: quoted (doubling inner quotes) when it holds the
// separator, a quote, a line break or surrounding blanks.
std::string Field(std::string_view text, char separator = ',');

// A field a spreadsheet opens as text: one that would start a formula ("=",
// "+", "-", "@", a tab or a carriage return first) gets a leading "'".
std::string TextField(std::string_view text, char separator = ',');

}  // namespace tolumbra::csv
