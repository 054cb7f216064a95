/*
 * Takes the arguments and environment from wide Win32 calls, copies them out as UTF-8 and frees
 * the system's blocks; an object's lifetime bounds the console's switch to UTF-8 output.
 */
#include "platform/process_start.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/utf.h"

namespace tolumbra {

namespace {

std::string ToUtf8(const wchar_t* text) {
  // wchar_t is 16 bits wide on Windows, so the cast keeps the code units; the text must end in a
  // null.
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  // The command line split as the C runtime splits it, in UTF-16.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // Entries lie back to back, each null-terminated; an empty one ends the block.
  for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
    // Entries such as "=C:=C:\\work" hold the drives' current folders.
    if (*e != L'=') entries.push_back(ToUtf8(e));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

Utf8ConsoleOutput::Utf8ConsoleOutput() : previousCodePage_(GetConsoleOutputCP()) {
  // Zero means no code page could be read, so none is set or restored.
  if (previousCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
}

Utf8ConsoleOutput::~Utf8ConsoleOutput() {
  if (previousCodePage_ != 0) SetConsoleOutputCP(previousCodePage_);
}

}  // namespace tolumbra
