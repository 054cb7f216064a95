#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/file_path.h"

namespace tolumbra {

namespace {

class FileHandle final {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const noexcept { return fd_; }

 private:
  int fd_;
};

#ifdef _WIN32
// Windows has no FIFOs to block on; binary mode keeps the bytes as they are.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
// Not blocking: opening a FIFO would wait for a writer for ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#endif

[[noreturn]] void Fail(const std::string& path, int error) {
  throw FileReadError(std::generic_category().message(error), path);
}

[[noreturn]] void FailTooLarge(const std::string& path, size_t maxSize) {
  throw FileReadError("The file exceeds the size limit of " + std::to_string(maxSize) + " bytes", path);
}

FileState StateOf(const struct stat& info) {
  FileState state;
  state.device = static_cast<uint64_t>(info.st_dev);
  state.inode = static_cast<uint64_t>(info.st_ino);
  state.size = static_cast<int64_t>(info.st_size);
#ifdef _WIN32
  state.modifiedNanoseconds = static_cast<int64_t>(info.st_mtime) * 1'000'000'000;
#else
  state.modifiedNanoseconds =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
#endif
  return state;
}

}  // namespace

FileState StateOfOpenFile(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail(path, errno);
  return StateOf(info);
}

FileState StateOfPath(const std::string& path) {
  struct stat info {};
#ifdef _WIN32
  // The narrow stat takes the ANSI code page: the open file is asked.
  FileHandle file(OpenDescriptor(path, O_RDONLY));
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) Fail(path, errno);
#else
  if (::stat(path.c_str(), &info) != 0) Fail(path, errno);
#endif
  return StateOf(info);
}

std::string ReadRegularFile(const std::string& path, size_t maxSize) {
  FileHandle file(OpenDescriptor(path, kOpenFlags));
  if (file.Get() < 0) Fail(path, errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) Fail(path, errno);
  if (S_ISDIR(info.st_mode)) Fail(path, EISDIR);
  // A device or a FIFO has no end to wait for (/dev/zero never ends).
  if (!S_ISREG(info.st_mode)) throw FileReadError("Not a regular file", path);
  if (static_cast<uintmax_t>(info.st_size) > maxSize) FailTooLarge(path, maxSize);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const auto n = ::read(file.Get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, errno);
    }
    // The file may have grown since it was measured.
    if (static_cast<size_t>(n) > maxSize - bytes.size()) FailTooLarge(path, maxSize);
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace tolumbra
