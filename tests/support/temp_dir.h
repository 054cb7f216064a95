#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolumbra::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end.
class TempDir final {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  // Writes `bytes` to `name` (folders created) and returns its full path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tolumbra::testing
