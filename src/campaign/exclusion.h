#pragma once

// An opt-out list: receivers a campaign leaves out, read from files of one
// number per line, or CSV files or workbooks (their first sheet) of one
// number per row or with a `receiver` column, compared by the
// number's E.164 form, so any spelling of a listed number matches.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/phone_number.h"

namespace tolumbra::campaign {

class ExclusionList final {
 public:
  // Adds every number of the file that the library calls possible (every
  // receiver any rule accepts can match one). Fails with Exception, naming
  // the file and line, for a file that cannot be read, a CSV header without
  // a `receiver` column, or a number the phone library cannot read: a list
  // that is not understood must not let a campaign go to those it names.
  void Add(const std::string& path, const phone::NumberReader& reader);

  // The file that lists this E.164 number, or nullptr.
  const std::string* Find(std::string_view number) const;
  size_t Size() const noexcept { return numbers_.size(); }
  bool Empty() const noexcept { return numbers_.empty(); }

 private:
  // An E.164 form's digits as one integer (its first digit is never 0) ->
  // the file's index in files_: a million numbers in a few tens of MiB, each
  // file's path held once.
  std::unordered_map<uint64_t, uint32_t> numbers_;
  std::vector<std::string> files_;
};

}  // namespace tolumbra::campaign
