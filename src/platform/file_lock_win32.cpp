#include "platform/file_lock.h"

#include <windows.h>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra {

namespace {

// Win32's locks bar others' reads and writes of the locked bytes: the lock
// takes one byte no file reaches, so the file itself stays open to all.
constexpr DWORD kLockOffsetHigh = 0x7fff'0000;

std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string reason(reinterpret_cast<const char16_t*>(text), n);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u'.'))
    reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : Utf16ToUtf8(reason);
}

}  // namespace

FileLock::FileLock(const std::string& path, const std::string& busyMessage) {
  const std::u16string widePath = Utf8ToUtf16(path);
  handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE)
    throw Exception(path + ": " + Reason(GetLastError()), ErrorKind::kFile, path);
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(handle_);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
      throw Exception(busyMessage, ErrorKind::kInUse, path);
    throw Exception(path + ": " + Reason(error), ErrorKind::kFile, path);
  }
}

// Closing the handle releases its lock.
FileLock::~FileLock() { CloseHandle(handle_); }

}  // namespace tolumbra
