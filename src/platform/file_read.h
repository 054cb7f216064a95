#pragma once

// Reading a whole local file within a size limit, in the system's words.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/exception.h"

namespace tolumbra {

// Why a file could not be read: the system's text for the error, "Not a
// regular file", or "The file exceeds the size limit of N bytes". Of kind
// kFile, with the file's path.
class FileReadError final : public Exception {
 public:
  FileReadError(std::string message, std::string path)
      : Exception(std::move(message), ErrorKind::kFile, std::move(path)) {}
};

// The bytes of a regular file of at most `maxSize` bytes, as they are. A
// directory, device or FIFO is refused without waiting on it; a file that
// grows past the limit while it is read fails at the limit.
std::string ReadRegularFile(const std::string& path, size_t maxSize);

// Which file a path or an open file is (its device and inode) and the
// version of its bytes (size and modification time): two states differ when
// the file was written to, or the path was made to name another file.
struct FileState {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileState&) const = default;
};

// The state of the open file `fd` (fstat) whose path is `path`, or of the
// file at `path` (stat); fails with FileReadError carrying the system's text.
FileState StateOfOpenFile(int fd, const std::string& path);
FileState StateOfPath(const std::string& path);

}  // namespace tolumbra
