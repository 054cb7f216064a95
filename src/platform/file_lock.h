#pragma once

// An exclusive advisory lock on a file (flock), held while the object lives:
// one run at a time may work on a campaign's journal. Other processes that
// only read the file are not held up.

#include <string>

namespace tolumbra {

class FileLock final {
 public:
  // Fails at once with Exception `busyMessage` when another process holds
  // the lock, or with the system's message when the file cannot be opened.
  FileLock(const std::string& path, const std::string& busyMessage);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tolumbra
