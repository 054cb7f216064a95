#pragma once

// File names are UTF-8 text throughout; these open them as the system wants
// them: the bytes themselves on POSIX, UTF-16 through the wide calls on
// Windows (the narrow ones take the ANSI code page, which cannot hold every
// name, e.g. Persian letters under an English system).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolumbra {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// std::fopen of a UTF-8 name.
std::FILE* OpenStdioFile(const std::string& utf8, const char* mode);

// open(2) of a UTF-8 name, not inherited by programs it starts (POSIX); on
// Windows always in binary mode.
int OpenDescriptor(const std::string& utf8, int flags, int mode = 0);

}  // namespace tolumbra
