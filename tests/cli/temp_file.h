#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tolumbra::cli {

// A file with the given content under the temporary folder, removed at the end.
class TempFile final {
 public:
  explicit TempFile(const std::string& content) {
    path_ = (std::filesystem::temp_directory_path() /
             ("tolumbra-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)))
                .string();
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

}  // namespace tolumbra::cli
