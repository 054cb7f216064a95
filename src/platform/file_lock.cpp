/*
 * Takes a non-blocking flock on a read-only descriptor and keeps that descriptor open for as long
 * as the lock is to last.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"

namespace tolumbra {

FileLock::FileLock(const std::string& path, const std::string& busyMessage)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw Exception(path + ": " + std::strerror(errno), ErrorKind::kFile, path);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd_);
    if (error == EWOULDBLOCK) throw Exception(busyMessage, ErrorKind::kInUse, path);
    throw Exception(path + ": " + std::strerror(error), ErrorKind::kFile, path);
  }
}

// Closing the descriptor gives up the lock.
FileLock::~FileLock() { ::close(fd_); }

}  // namespace tolumbra
