/*
 * Converts between UTF-8 strings and filesystem paths, and opens files by UTF-8 name: through
 * UTF-16 on Windows, with the bytes unchanged elsewhere.
 */
#include "platform/file_path.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <wchar.h>

#include "platform/utf.h"
#else
#include <unistd.h>
#endif

namespace tolumbra {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  // The char8_t view makes the path read the bytes as UTF-8 rather than in the platform's narrow
  // encoding.
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

#ifdef _WIN32

namespace {

std::wstring Wide(std::string_view utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  // wchar_t is 16 bits on Windows, so the units copy one for one, surrogate pairs included.
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::FILE* OpenStdioFile(const std::string& utf8, const char* mode) {
  return _wfopen(Wide(utf8).c_str(), Wide(mode).c_str());
}

int OpenDescriptor(const std::string& utf8, int flags, int mode) {
  // O_BINARY keeps line ends from being translated.
  return _wopen(Wide(utf8).c_str(), flags | O_BINARY, mode);
}

#else

std::FILE* OpenStdioFile(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

int OpenDescriptor(const std::string& utf8, int flags, int mode) {
  // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
  return ::open(utf8.c_str(), flags | O_CLOEXEC, mode);
}

#endif

}  // namespace tolumbra
