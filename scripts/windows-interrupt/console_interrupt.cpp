// Presses Ctrl-C in a console for a program, as a user would: starts PROGRAM
// in this console (one of its own if it has none), sends Ctrl-C to the
// console after DELAY_MS and, with a second count, again after it, and ends
// with the program's exit status. Prints "interrupt: sent N" per Ctrl-C, or
// "interrupt: cannot send" when the console does not take it.
//
//   console_interrupt.exe DELAY_MS[,DELAY_MS...] PROGRAM [ARGUMENT...]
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
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: console_interrupt DELAY_MS[,DELAY_MS...] PROGRAM [ARGUMENT...]\n");
    return 2;
  }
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
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &start, &child)) {
    std::fwprintf(stderr, L"interrupt: cannot start the program (%lu)\n", GetLastError());
    return 2;
  }
  int sent = 0;
  for (const DWORD delay : delays) {
    if (WaitForSingleObject(child.hProcess, delay) == WAIT_OBJECT_0) break;
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      std::printf("interrupt: cannot send (%lu)\n", GetLastError());
      break;
    }
    std::printf("interrupt: sent %d\n", ++sent);
    std::fflush(stdout);
  }
  if (WaitForSingleObject(child.hProcess, 120'000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 124);
    std::printf("interrupt: the program did not end\n");
  }
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  std::printf("interrupt: exit status %lu\n", status);
  return static_cast<int>(status);
}
