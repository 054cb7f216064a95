#include "cli/value_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/usage_error.h"

namespace tolumbra::cli {

std::string WithoutTrailingLineBreak(std::string text) {
  if (text.ends_with('\n')) {
    text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
  }
  return text;
}

std::string ValueReader::Resolve(std::string_view what, const std::string& value) {
  if (value == "-") {
    if (stdinTaken_)
      throw UsageError("standard input can be read for one value only (" + std::string(what) +
                       ")");
    stdinTaken_ = true;
    std::ostringstream all;
    all << in_.rdbuf();  // an empty stream leaves the failbit only
    return WithoutTrailingLineBreak(std::move(all).str());
  }
  if (value.starts_with("@@")) return value.substr(1);
  if (value.starts_with("@")) return ReadFile(what, value.substr(1));
  return value;
}

std::string ValueReader::ReadFile(std::string_view what, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error = errno;
    throw UsageError("cannot read the file '" + path + "' for " + std::string(what) + ": " +
                     std::strerror(error));
  }
  std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad())
    throw UsageError("cannot read the file '" + path + "' for " + std::string(what));
  return WithoutTrailingLineBreak(std::move(content));
}

}  // namespace tolumbra::cli
