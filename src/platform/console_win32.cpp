#include "platform/console.h"

#include <windows.h>

#include <atomic>

#include "platform/utf.h"

namespace tolumbra {

namespace {

std::atomic<DWORD> savedMode{0};
std::atomic<bool> modeSaved{false};

// Ctrl-C while typing must not leave the console without echo; the event
// then goes on to the next handler.
BOOL WINAPI RestoreOnEvent(DWORD) {
  if (modeSaved) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
  return FALSE;
}

// Echo off for its lifetime; line input stays on, so the console still
// edits the line and ends it at Enter.
class EchoOff final {
 public:
  EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
    DWORD mode = 0;
    if (!GetConsoleMode(input_, &mode)) return;
    savedMode = mode;
    modeSaved = true;
    SetConsoleCtrlHandler(RestoreOnEvent, TRUE);
    SetConsoleMode(input_, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  }
  ~EchoOff() {
    if (!modeSaved) return;
    SetConsoleMode(input_, savedMode);
    modeSaved = false;
    SetConsoleCtrlHandler(RestoreOnEvent, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
};

}  // namespace

bool StandardInputIsConsole() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool StandardErrorIsConsole() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string ReadLineWithoutEcho() {
  // Read as UTF-16 from the console itself: its input code page may not
  // hold what the user typed.
  std::u16string line;
  {
    EchoOff echoOff;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t buffer[256];
    for (;;) {
      DWORD n = 0;
      if (!ReadConsoleW(input, buffer, 256, &n, nullptr) || n == 0) break;
      line.append(reinterpret_cast<const char16_t*>(buffer), n);
      if (line.back() == u'\n') break;
    }
  }
  // Echo was off, so the user's Enter left the cursor on the prompt's line.
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), L"\r\n", 2, &written, nullptr);
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
  return Utf16ToUtf8(line);
}

}  // namespace tolumbra
