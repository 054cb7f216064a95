/*
 * Makes a uniquely named folder on construction, writes files into it byte for byte, and deletes
 * the whole tree on destruction. A folder or file that cannot be made raises an exception, while a
 * failed clean-up is ignored.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>

#include <ctime>
#endif

#include <fstream>
#include <stdexcept>

namespace tolumbra::testing {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a name of the process, the time and a count, made or failed.
  static int count = 0;
  const auto base = std::filesystem::temp_directory_path();
  for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
    auto candidate = base / ("tolumbra-wsdl-" + std::to_string(_getpid()) + "-" +
                             std::to_string(std::time(nullptr)) + "-" + std::to_string(++count));
    // False means the folder already exists, so the next try raises the count and gets another
    // name.
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#else
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_ can
  // be set only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolumbra-wsdl-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  // `name` and the path given back are UTF-8, as the platform layer takes them.
  const std::filesystem::path file =
      path_ / std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::u8string utf8 = file.u8string();
  const std::string text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + text);
  return text;
}

}  // namespace tolumbra::testing
