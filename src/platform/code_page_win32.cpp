#include "platform/code_page.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The Windows code page number for a name such as "WINDOWS-1256", "CP1252"
// or "1256", with what Win32 tells of it; Win32 has no lookup by name.
UINT CodePageNumber(const std::string& name, CPINFO& info) {
  std::string_view digits = name;
  for (std::string_view prefix : {"WINDOWS-", "CP", "IBM"}) {
    if (digits.size() > prefix.size() && SameName(digits.substr(0, prefix.size()), prefix)) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  UINT number = 0;
  if (SameName(name, "ISO-8859-1") || SameName(name, "LATIN1")) number = 28591;
  else if (SameName(name, "ISO-8859-6")) number = 28596;
  else if (!digits.empty() && digits.size() <= 5 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    number = static_cast<UINT>(std::stoul(std::string(digits)));
  if (number == 0 || !GetCPInfo(number, &info))
    throw Exception("Unknown code page '" + name + "'");
  return number;
}

int CheckedSize(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw Exception("Text too long to convert");
  return static_cast<int>(size);
}

}  // namespace

// Win32 keeps no converter state: the number is all a conversion needs.
// `pairsFit`: whether the code page holds characters beyond the BMP at all
// (only those of up to four bytes a character, such as GB18030, do).
struct CodePage::Converters {
  UINT number;
  bool pairsFit;
};

namespace {

// Win32 writes one default character per UTF-16 unit, so a character beyond
// the BMP would become "??"; one U+FFFD in its place becomes one "?".
std::u16string OneUnitPerCharacter(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out += u'\uFFFD';
      ++i;
    } else {
      out += unit;
    }
  }
  return out;
}

bool HasSurrogate(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

}  // namespace

const CodePage& CodePage::System() {
  // The ANSI code page of the user's locale, e.g. 1256 on a Persian system.
  static const CodePage system("CP" + std::to_string(GetACP()));
  return system;
}

CodePage::CodePage(std::string name) : name_(std::move(name)), utf8_(false) {
  CPINFO info{};
  UINT number = SameName(name_, "UTF-8") || SameName(name_, "UTF8") ? CP_UTF8
                                                                     : CodePageNumber(name_, info);
  utf8_ = number == CP_UTF8;
  if (!utf8_) converters_ = std::make_unique<Converters>(Converters{number, info.MaxCharSize >= 4});
}

CodePage::~CodePage() = default;

std::u16string CodePage::ToWide(std::string_view text) const {
  if (utf8_) return Utf8ToUtf16(text);
  if (text.empty()) return {};
  // Bytes that do not decode become U+FFFD (no MB_ERR_INVALID_CHARS).
  int inSize = CheckedSize(text.size());
  int count = MultiByteToWideChar(converters_->number, 0, text.data(), inSize, nullptr, 0);
  if (count <= 0) throw Exception("Cannot decode text in code page '" + name_ + "'");
  std::u16string out(static_cast<size_t>(count), u'\0');
  MultiByteToWideChar(converters_->number, 0, text.data(), inSize,
                      reinterpret_cast<wchar_t*>(out.data()), count);
  return out;
}

std::string CodePage::FromWide(std::u16string_view text) const {
  if (utf8_) return Utf16ToUtf8(text);
  if (text.empty()) return {};
  std::u16string single;
  if (!converters_->pairsFit && HasSurrogate(text)) {
    single = OneUnitPerCharacter(text);
    text = single;
  }
  // Characters the code page cannot hold become "?", never a look-alike.
  const auto* in = reinterpret_cast<const wchar_t*>(text.data());
  int inSize = CheckedSize(text.size());
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  int count = WideCharToMultiByte(converters_->number, flags, in, inSize, nullptr, 0, "?", nullptr);
  if (count <= 0) throw Exception("Cannot encode text in code page '" + name_ + "'");
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(converters_->number, flags, in, inSize, out.data(), count, "?", nullptr);
  return out;
}

}  // namespace tolumbra
