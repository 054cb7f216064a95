#include "wsdl/stream_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/exception.h"
#include "platform/trim.h"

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

[[noreturn]] void FailToOpen(const std::string& path, const std::string& why) {
  std::string absolute;
  try {
    absolute = std::filesystem::absolute(path).string();
  } catch (const std::filesystem::filesystem_error&) {
    absolute = path;
  }
  throw Exception("Cannot open file \"" + absolute + "\". " + why);
}

[[noreturn]] void FailToOpen(const std::string& path, int error) {
  FailToOpen(path, std::generic_category().message(error));
}

[[noreturn]] void FailTooLarge(const std::string& path, size_t maxSize) {
  FailToOpen(path, "The file exceeds the size limit of " + std::to_string(maxSize) + " bytes");
}

}  // namespace

bool IsHttpLocation(std::string_view location) noexcept {
  const std::string_view trimmed = Trim(location);
  return StartsWithIgnoringAsciiCase(trimmed, "http://") || StartsWithIgnoringAsciiCase(trimmed, "https://");
}

bool IsHttpsLocation(std::string_view location) noexcept {
  return StartsWithIgnoringAsciiCase(Trim(location), "https://");
}

std::string ReadFileBytes(const std::string& path, size_t maxSize) {
  FileHandle file(::open(path.c_str(), kOpenFlags));
  if (file.Get() < 0) FailToOpen(path, errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) FailToOpen(path, errno);
  if (S_ISDIR(info.st_mode)) FailToOpen(path, EISDIR);
  // A device or a FIFO has no end to wait for (/dev/zero never ends).
  if (!S_ISREG(info.st_mode)) FailToOpen(path, "Not a regular file");
  if (static_cast<uintmax_t>(info.st_size) > maxSize) FailTooLarge(path, maxSize);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      FailToOpen(path, errno);
    }
    // The file may have grown since it was measured.
    if (static_cast<size_t>(n) > maxSize - bytes.size()) FailTooLarge(path, maxSize);
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

TStreamLoader::TStreamLoader() = default;
TStreamLoader::~TStreamLoader() = default;

THTTPReqResp& TStreamLoader::Transport() {
  if (!transport_) transport_ = std::make_unique<THTTPReqResp>();
  return *transport_;
}

std::string TStreamLoader::Load(const std::string& location, bool remoteOnly) {
  const std::string trimmed(Trim(location));
  if (remoteOnly || IsHttpLocation(trimmed)) return Fetch(trimmed);
  return ReadFileBytes(trimmed, Transport().MaxResponseSize);
}

std::string TStreamLoader::Fetch(const std::string& url) {
  // Splitting refuses every scheme but http and https, so a remote-only
  // location naming a file fails here, before anything is opened.
  THTTPReqResp& transport = Transport();
  transport.SetURL(url);
  transport.SetUserName(UserName);
  transport.SetPassword(Password);
  transport.SetProxy(Proxy);
  if (Timeout > std::chrono::milliseconds::zero()) {
    transport.ConnectTimeout = Timeout;
    transport.SendTimeout = Timeout;
    transport.ReceiveTimeout = Timeout;
    transport.TotalTimeout = Timeout;
  }
  std::string bytes;
  transport.Get(bytes);
  return bytes;
}

}  // namespace tolumbra
