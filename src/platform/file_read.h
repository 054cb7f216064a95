#pragma once

// Reading a whole local file within a size limit, in the system's words.

#include <cstddef>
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

}  // namespace tolumbra
