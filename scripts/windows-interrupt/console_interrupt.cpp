// Presses Ctrl-C in a console for a program, as a user would: starts PROGRAM
// in this console (one of its own if it has none) with its output and errors
// into LOG, sends Ctrl-C to the console after DELAY_MS and, with a second
// count, again after it, and ends with the program's exit status. Writes
// "interrupt: sent N" per Ctrl-C into LOG, or "interrupt: cannot send" when
// the console does not take it, and the exit status.
//
//   console_interrupt.exe LOG DELAY_MS[,DELAY_MS...] PROGRAM [ARGUMENT...]
//
// Built and run under Wine by scripts/test-windows; never part of the
// project's build.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// This program stays: the Ctrl-C it sends is the program's to handle.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

// One command-line argument quoted as CommandLineToArgvW splits it.
std::wstring Quoted(const wchar_t* argument) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (const wchar_t* c = argument; *c; ++c) {
    if (*c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(*c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += *c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fwprintf(stderr, L"usage: console_interrupt LOG DELAY_MS[,DELAY_MS...] PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE log = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 2;
  auto say = [log](const std::string& line) {
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  };
  ++argv;
  --argc;
  std::vector<DWORD> delays;
  for (const wchar_t* d = argv[1]; *d;) {
    wchar_t* end = nullptr;
    delays.push_back(static_cast<DWORD>(std::wcstoul(d, &end, 10)));
    d = *end == L',' ? end + 1 : end;
    if (end == d && *d) break;
  }
  if (GetConsoleWindow() == nullptr) AllocConsole();
  SetConsoleCtrlHandler(Ignore, TRUE);

  std::wstring commandLine = Quoted(argv[2]);
  for (int i = 3; i < argc; ++i) commandLine += L" " + Quoted(argv[i]);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = log;
  start.hStdError = log;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &start, &child)) {
    say("interrupt: cannot start the program (" + std::to_string(GetLastError()) + ")\n");
    return 2;
  }
  int sent = 0;
  for (const DWORD delay : delays) {
    if (WaitForSingleObject(child.hProcess, delay) == WAIT_OBJECT_0) break;
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      say("interrupt: cannot send (" + std::to_string(GetLastError()) + ")\n");
      break;
    }
    say("interrupt: sent " + std::to_string(++sent) + "\n");
  }
  if (WaitForSingleObject(child.hProcess, 120'000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 124);
    say("interrupt: the program did not end\n");
  }
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  say("interrupt: exit status " + std::to_string(status) + "\n");
  return static_cast<int>(status);
}
