/*
 * Converts text between a named code page and UTF-16. UTF-8 goes through the platform's own
 * functions, and other pages through a pair of iconv descriptors, one for each direction. A
 * descriptor carries state, so one such CodePage must not convert on two threads at once.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <strings.h>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra {

namespace {

class Iconv final {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // iconv_open reports failure as -1, not null. Throwing here also keeps the destructor from
    // closing an invalid descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw Exception("Unknown code page '" + std::string(to) + "' / '" + from + "'");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts one unit at a time where the whole input does not go through,
  // so one bad character costs one replacement and nothing more.
  template <typename In, typename Out>
  void Convert(const In* in, size_t inCount, std::basic_string<Out>& out, const Out* replacement,
               size_t inUnitsPerStep) const {
    // Drops any shift state left by the previous conversion.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t srcLeft = inCount * sizeof(In);
    std::string buffer(srcLeft * 4 + 16, '\0');
    while (srcLeft > 0) {
      char* dst = buffer.data();
      size_t dstLeft = buffer.size();
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(reinterpret_cast<const Out*>(buffer.data()),
                 (buffer.size() - dstLeft) / sizeof(Out));
      if (rc != static_cast<size_t>(-1)) break;
      // The output so far is already appended, so the next round starts with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one step of input and go on.
      out.append(replacement);
      size_t units = inUnitsPerStep;
      if constexpr (sizeof(In) == 2) {
        // A surrogate pair is one character: replace it once.
        const auto* unit = reinterpret_cast<const In*>(src);
        if (srcLeft >= 4 && unit[0] >= 0xD800 && unit[0] <= 0xDBFF && unit[1] >= 0xDC00 &&
            unit[1] <= 0xDFFF)
          units = 2;
      }
      // The minimum guards a cut-off end: with one byte left of a UTF-16 unit, 1 is skipped, not
      // 2. An unconvertible surrogate pair skips 4 bytes for one replacement.
      size_t skip = std::min(srcLeft, units * sizeof(In));
      src += skip;
      srcLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

struct CodePage::Converters {
  // Naming the byte order keeps iconv from adding a byte order mark.
  Iconv toWide;
  Iconv fromWide;
  explicit Converters(const std::string& name)
      : toWide("UTF-16LE", name.c_str()), fromWide(name.c_str(), "UTF-16LE") {}
};

const CodePage& CodePage::System() {
  static const CodePage system("UTF-8");
  return system;
}

CodePage::CodePage(std::string name)
    : name_(std::move(name)),
      utf8_(strcasecmp(name_.c_str(), "UTF-8") == 0 || strcasecmp(name_.c_str(), "UTF8") == 0) {
  // Null for UTF-8, so both conversions must test utf8_ first.
  if (!utf8_) converters_ = std::make_unique<Converters>(name_);
}

CodePage::~CodePage() = default;

std::u16string CodePage::ToWide(std::string_view text) const {
  if (utf8_) return Utf8ToUtf16(text);
  std::u16string out;
  static const char16_t replacement[] = u"\uFFFD";
  converters_->toWide.Convert(text.data(), text.size(), out, replacement, 1);
  return out;
}

std::string CodePage::FromWide(std::u16string_view text) const {
  if (utf8_) return Utf16ToUtf8(text);
  std::string out;
  converters_->fromWide.Convert(text.data(), text.size(), out, "?", 1);
  return out;
}

}  // namespace tolumbra
