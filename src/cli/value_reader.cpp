#include "cli/value_reader.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <sstream>

#include "cli/usage_error.h"
#include "platform/file_path.h"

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
    std::string text;
    if (auto typed = prompt_ ? prompt_(what) : std::nullopt) {
      text = std::move(*typed);
    } else {
      std::ostringstream all;
      all << in_.rdbuf();  // an empty stream leaves the failbit only
      text = WithoutTrailingLineBreak(std::move(all).str());
    }
    // An empty value read this way is a mistake (a pipe that gave nothing, a
    // file not redirected): sending it would look like a refused key.
    if (text.empty())
      throw UsageError("standard input gave no value for " + std::string(what));
    return text;
  }
  if (value.starts_with("@@")) return value.substr(1);
  if (value.starts_with("@")) return ReadFile(what, value.substr(1));
  return value;
}

std::string ValueReader::ReadFile(std::string_view what, const std::string& path) {
  auto fail = [&](int error) {
    return UsageError("cannot read the file '" + path + "' for " + std::string(what) + ": " +
                      std::strerror(error));
  };
  // A directory opens like a file and fails only when read, with EISDIR.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenStdioFile(path, "rb"),
                                                        &std::fclose);
  if (!file) throw fail(errno);
  std::string content;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
  if (std::ferror(file.get())) throw fail(errno);
  return WithoutTrailingLineBreak(std::move(content));
}

}  // namespace tolumbra::cli
