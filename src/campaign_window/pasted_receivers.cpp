/*
 * Turns pasted text into a one-column receivers file, a line at a time, and counts the receivers
 * as it writes them.
 */
#include "campaign_window/pasted_receivers.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/csv_writer.h"
#include "platform/exception.h"

namespace tolumbra::campaign_window {

int64_t WritePastedReceiversFile(const std::string& text, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("cannot write " + path);
  out << "receiver\n";
  std::istringstream in(text);
  std::string line;
  int64_t written = 0;
  while (std::getline(in, line)) {
    // "0912\tAli\r" gives "0912"; with no tab or carriage return, npos makes substr take the whole
    // line.
    const std::string cell = line.substr(0, line.find_first_of("\t\r"));
    if (cell.find_first_not_of(" \t") == std::string::npos) continue;
    out << csv::Field(cell) << '\n';
    ++written;
  }
  out.flush();
  // The flush brings out a failed buffered write before the count is returned.
  if (!out) throw Exception("cannot write " + path);
  return written;
}

}  // namespace tolumbra::campaign_window
