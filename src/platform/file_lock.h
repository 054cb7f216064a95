#pragma once

// An exclusive advisory lock on a file (flock; on Windows LockFileEx on a
// byte far past any file's end), held while the object lives: one process at
// a time holds it. Processes that only read the file are not held up.

#include <string>

namespace tolumbra {

class FileLock final {
 public:
  // Fails at once with Exception `busyMessage` (kind kInUse) when another
  // process holds the lock, or with "PATH: REASON" (the system's reason, kind
  // kFile) when the file cannot be opened or locked; either carries the path.
  FileLock(const std::string& path, const std::string& busyMessage);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace tolumbra
