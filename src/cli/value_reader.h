#pragma once

// Where a value comes from. Secrets stay out of the process list by being
// given as "@FILE" (read from the file) or "-" (read from standard input);
// "@@text" stands for the literal "@text". One trailing line break is removed
// from what is read, so `echo KEY > file` works.

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace tolumbra::cli {

// Asks the operator at a terminal for the value named `what`, without echo;
// nothing when standard input is not a terminal.
using TerminalPrompt = std::function<std::optional<std::string>(std::string_view what)>;

// Removes one trailing "\n" or "\r\n".
std::string WithoutTrailingLineBreak(std::string text);

class ValueReader final {
 public:
  explicit ValueReader(std::istream& in, TerminalPrompt prompt = {})
      : in_(in), prompt_(std::move(prompt)) {}
  ValueReader(const ValueReader&) = delete;
  ValueReader& operator=(const ValueReader&) = delete;

  // The value meant by `value`; `what` names it in a usage error (never the
  // value itself). Standard input can be read for one value only, and must
  // give a value that is not empty.
  std::string Resolve(std::string_view what, const std::string& value);

  // The content of a file, one trailing line break removed; UsageError when
  // it cannot be read.
  static std::string ReadFile(std::string_view what, const std::string& path);

 private:
  std::istream& in_;
  TerminalPrompt prompt_;
  bool stdinTaken_ = false;
};

}  // namespace tolumbra::cli
