#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tolumbra {

// One 8-bit code page, converting both ways with wide (UTF-16) text.
// Characters the code page cannot hold become its default character "?";
// bytes that do not decode become U+FFFD.
class CodePage final {
 public:
  // The code page of 8-bit text in this system: UTF-8 on Linux, the ANSI
  // code page of the user's locale on Windows.
  static const CodePage& System();

  explicit CodePage(std::string name);  // a name such as "WINDOWS-1256" or "CP1256"
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  const std::string& Name() const noexcept { return name_; }
  std::u16string ToWide(std::string_view text) const;
  std::string FromWide(std::u16string_view text) const;

 private:
  struct Converters;
  std::string name_;
  bool utf8_;
  std::unique_ptr<Converters> converters_;
};

}  // namespace tolumbra
