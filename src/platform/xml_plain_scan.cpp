#include "platform/xml_plain_scan.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolumbra::xml {

namespace {

// Past these the general parser's own limits may come into play.
constexpr size_t kMaxPlainBytes = size_t{8} << 20;
constexpr size_t kMaxPlainDepth = 200;
constexpr size_t kMaxPlainName = 1000;
constexpr size_t kMaxPlainAttributes = 64;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Byte classes for the hot loops.
enum : unsigned char {
  kNameStart = 1, kNameChar = 2, kSpace = 4, kPlainText = 8, kPlainValue = 16,
  kUriChar = 32,  // needs no escaping anywhere in a URI (see IsPlainUriChar)
  kHostChar = 64,  // letter, digit, '-' or '.'
};

constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) {
    if (c != '<' && c != '&' && c != ']') t[c] |= kPlainText;
    if (c != '<' && c != '&' && c != '"' && c != '\'') t[c] |= kPlainValue;
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alpha || c == '_') t[c] |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[c] |= kNameChar;
  }
  for (int c : {'\t', '\n', '\r'}) t[c] |= kPlainText;
  for (int c : {' ', '\t', '\n', '\r'}) t[c] |= kSpace;
  for (int c = 0; c < 0x80; ++c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '.') t[c] |= kHostChar;
    if (alnum) t[c] |= kUriChar;
  }
  // No '%', '?', '#', brackets or blanks, so every parser reads a URI the same way.
  for (int c : {'-', '.', '_', '~', '/', ':', '@', '!', '$', '\'', '(', ')', '*', '+', ',', ';', '='}) t[c] |= kUriChar;
  return t;
}();

unsigned char ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool IsSpace(char c) { return (ClassOf(c) & kSpace) != 0; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return (ClassOf(c) & kNameChar) != 0; }

bool StartsWithXmlIgnoringCase(std::string_view name) {
  return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
}

bool IsPlainUriChar(char c) { return (ClassOf(c) & kUriChar) != 0; }
bool IsHostChar(char c) { return (ClassOf(c) & kHostChar) != 0; }

// Namespace names that nearly every answer and description declares, all
// plainly absolute: settled by one comparison.
constexpr std::string_view kCommonNamespaces[] = {
    "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/2001/XMLSchema",
    "http://www.w3.org/2001/XMLSchema-instance", "http://schemas.xmlsoap.org/wsdl/",
    "http://schemas.xmlsoap.org/wsdl/soap/",     "http://schemas.xmlsoap.org/wsdl/soap12/",
    "http://schemas.xmlsoap.org/soap/encoding/",
};

// scheme ":" ["//" host [":" port]] rest, all of plain characters.
bool IsPlainAbsoluteUri(std::string_view uri) {
  for (const std::string_view common : kCommonNamespaces)
    if (uri.size() == common.size() && uri == common) return true;
  size_t i = 0;
  if (uri.empty() || !IsAlpha(uri[0])) return false;
  while (i < uri.size() && (IsAlpha(uri[i]) || IsDigit(uri[i]) || uri[i] == '+' || uri[i] == '-' || uri[i] == '.')) ++i;
  if (i == uri.size() || uri[i] != ':') return false;
  ++i;
  if (uri.substr(i, 2) == "//") {
    i += 2;
    const size_t host = i;
    while (i < uri.size() && IsHostChar(uri[i])) ++i;
    if (i == host) return false;
    if (i < uri.size() && uri[i] == ':') {
      const size_t port = ++i;
      while (i < uri.size() && IsDigit(uri[i])) ++i;
      if (i == port || i - port > 5) return false;
    }
    if (i < uri.size() && uri[i] != '/') return false;
  }
  for (; i < uri.size(); ++i)
    if (!IsPlainUriChar(uri[i])) return false;
  return true;
}

// The first byte at or after `i` that a value cannot simply pass over: its
// quote, '<', '&', a control character or one beyond ASCII. Sixteen bytes at
// a time where the processor allows it.
size_t SkipValueBytes(const unsigned char* b, size_t i, size_t end, unsigned char quote) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
  const __m128i q = _mm_set1_epi8(static_cast<char>(quote)), low = _mm_set1_epi8(0x20);
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, q));
    stop = _mm_or_si128(stop, _mm_cmplt_epi8(v, low));  // signed: also 0x80 and above
    if (const int mask = _mm_movemask_epi8(stop)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < end && (kClasses[b[i]] & kPlainValue)) ++i;
  return i;
}

// The same for character data: '<', '&', ']', control characters other than
// tab, line feed and return, and bytes beyond ASCII stop it.
size_t SkipTextBytes(const unsigned char* b, size_t i, size_t end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i low = _mm_set1_epi8(0x20);
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, bracket));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                       _mm_cmpeq_epi8(v, cr));
    stop = _mm_or_si128(stop, _mm_andnot_si128(blank, _mm_cmplt_epi8(v, low)));
    if (const int mask = _mm_movemask_epi8(stop)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < end && (kClasses[b[i]] & kPlainText)) ++i;
  return i;
}

// Length of the valid UTF-8 sequence of an XML character starting at `s`
// (first byte 0x80 or above), 0 when there is none.
size_t Utf8CharLength(const unsigned char* s, const unsigned char* end) {
  const unsigned char c = s[0];
  auto cont = [&](size_t k) { return s + k < end && (s[k] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && s[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && s[1] >= 0xA0) return 0;  // surrogates
    if (c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && s[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && s[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// A qualified name at `i`: [prefix ':'] local, ASCII name characters only,
// and not going on in a second colon or characters beyond ASCII. No bound
// check inside the name: the document's last byte is not a name character
// (the check makes sure), so every name ends before it.
struct ScannedName {
  size_t end;    // one past the name
  size_t colon;  // npos without a prefix
};
[[gnu::always_inline]] inline bool ScanName(const unsigned char* u, size_t i, size_t end, ScannedName& name) {
  const size_t from = i;
  if (i >= end || !(kClasses[u[i]] & kNameStart)) return false;
  ++i;
  while (kClasses[u[i]] & kNameChar) ++i;
  name.colon = std::string_view::npos;
  if (u[i] == ':') {
    name.colon = i++;
    if (i >= end || !(kClasses[u[i]] & kNameStart)) return false;
    ++i;
    while (kClasses[u[i]] & kNameChar) ++i;
  }
  if (i < end && (u[i] == ':' || u[i] >= 0x80)) return false;
  if (i - from > kMaxPlainName) return false;
  name.end = i;
  return true;
}

// A quoted value at `i` without '<', references or line breaks, of XML
// characters; `close` is its closing quote.
[[gnu::always_inline]] inline bool ScanQuotedValue(const unsigned char* u, size_t i, size_t end, size_t& close) {
  if (i >= end || (u[i] != '"' && u[i] != '\'')) return false;
  const unsigned char quote = u[i++];
  for (;;) {
    i = SkipValueBytes(u, i, end, quote);
    if (i >= end) return false;
    const unsigned char c = u[i];
    if (c == quote) {
      close = i;
      return true;
    }
    if (c < 0x80) {
      if (c < 0x20 || c == '<' || c == '&') return false;
      ++i;  // the other quote
    } else {
      const size_t n = Utf8CharLength(u + i, u + end);
      if (n == 0) return false;
      i += n;
    }
  }
}

// Equality of short strings (prefixes) without a library call.
bool SameShort(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

class PlainScanner final {
 public:
  // Eager: reports while checking, so a refusal may come after reports.
  PlainScanner(std::string_view bytes, StreamHandler* handler, bool eager)
      : s_(bytes), end_(bytes.size()), handler_(handler), eager_(eager) {}
  // Tells `content` everything while checking.
  PlainScanner(std::string_view bytes, PlainContentHandler& content)
      : s_(bytes), end_(bytes.size()), handler_(nullptr), content_(&content), eager_(true) {}

  bool Run();

 private:
  using Attr = PlainAttribute;
  using Binding = PlainNamespace;
  struct Open {
    std::string_view qname;
    size_t bindingMark;
  };
  // The check records every start (its '<') and end; the report replays
  // them, reading again only the start tags it reports.
  struct Event {
    size_t offset;
    int depth;
    bool start;
  };

  bool More() const { return p_ < end_; }
  char At(size_t i) const { return i < end_ ? s_[i] : '\0'; }
  bool Match(std::string_view text) {
    if (s_.substr(p_, text.size()) != text) return false;
    p_ += text.size();
    return true;
  }
  bool SkipSpace() {
    const char* b = s_.data();
    size_t i = p_;
    while (i < end_ && IsSpace(b[i])) ++i;
    const bool skipped = i != p_;
    p_ = i;
    return skipped;
  }

  bool Declaration();
  bool Comment();
  bool Eq();
  bool QuotedValue(std::string_view& value);
  bool Text();
  bool Reference();
  bool Check();
  void Replay();
  void Started(size_t at, int depth, std::string_view prefix, std::string_view local,
               std::string_view uri, size_t firstBinding);
  void Ended(int depth);
  // Reads the start tag at '<' and pushes its namespace declarations.
  bool ParseStartTag(std::string_view& qname, std::string_view& prefix, std::string_view& local,
                     std::string_view& uri, bool& selfClosing);
  bool StartTag();
  bool EndTag();
  bool Resolve(std::string_view prefix, std::string_view& uri);
  void Bind(std::string_view prefix, std::string_view uri) {
    bindings_.push_back({prefix, uri});
    ++generation_;
  }
  void Unbind(size_t mark) {
    if (mark == bindings_.size()) return;
    bindings_.resize(mark);
    ++generation_;
  }
  bool Report(int depth, std::string_view prefix, std::string_view local, std::string_view uri,
              size_t firstBinding);

  // The working lists, kept per thread from scan to scan so their room is
  // made once; a scan started while they are lent gets lists of its own.
  struct Lists {
    std::vector<Open> open;
    std::vector<Binding> bindings;
    std::vector<Attr> attrs;
    // What a large document made room for is not kept.
    bool Oversized() const noexcept {
      return open.capacity() > 64 || bindings.capacity() > 256 || attrs.capacity() > 64;
    }
    void Clear() noexcept {
      open.clear();
      bindings.clear();
      attrs.clear();
    }
  };
  class ListsLease final {
   public:
    ListsLease() : lists_(inUse_ ? &own_.emplace() : &kept_) { if (lists_ == &kept_) inUse_ = true; }
    ~ListsLease() {
      if (lists_ != &kept_) return;
      if (kept_.Oversized()) kept_ = Lists();
      kept_.Clear();
      inUse_ = false;
    }
    ListsLease(const ListsLease&) = delete;
    ListsLease& operator=(const ListsLease&) = delete;
    Lists& Get() noexcept { return *lists_; }

   private:
    static inline thread_local Lists kept_;
    static inline thread_local bool inUse_ = false;
    std::optional<Lists> own_;
    Lists* lists_;
  };

  ListsLease lease_;  // first: the lists below live in it
  std::string_view s_;
  size_t end_;
  size_t p_ = 0;
  StreamHandler* handler_;
  PlainContentHandler* content_ = nullptr;
  bool eager_;
  std::string_view encoding_;  // as the declaration writes it
  long skipBelow_ = -1;  // eager reports: descendants of this depth are left out
  std::vector<Open>& open_ = lease_.Get().open;
  std::vector<Binding>& bindings_ = lease_.Get().bindings;
  // Neighbours mostly share a prefix: its last resolution, while the
  // bindings are unchanged.
  size_t generation_ = 0, resolvedGeneration_ = static_cast<size_t>(-1);
  std::string_view resolvedPrefix_, resolvedUri_;
  std::vector<Attr>& attrs_ = lease_.Get().attrs;
  std::vector<Event> events_;
};

bool PlainScanner::Run() {
  if (!Check()) return false;
  if (handler_ && !eager_) Replay();
  return true;
}

bool PlainScanner::Check() {
  if (s_.empty() || s_.size() > kMaxPlainBytes) return false;
  // A document ends in '>' or blanks; QName relies on it.
  if (IsNameChar(s_.back()) || s_.back() == ':') return false;
  if (s_.substr(0, 5) == "<?xml" && IsSpace(At(5))) {
    p_ = 5;
    if (!Declaration()) return false;
  }
  if (content_ && !content_->Declaration(encoding_)) return false;
  // Before the root: blanks and comments only.
  for (;;) {
    SkipSpace();
    if (!More() || s_[p_] != '<') return false;
    if (Match("<!--")) {
      if (!Comment()) return false;
      continue;
    }
    if (At(p_ + 1) == '!' || At(p_ + 1) == '?' || At(p_ + 1) == '/') return false;
    break;
  }
  if (!StartTag()) return false;
  while (!open_.empty()) {
    if (!More()) return false;
    if (s_[p_] != '<') {
      const size_t from = p_;
      if (!Text()) return false;
      if (content_ && !content_->Text(s_.substr(from, p_ - from))) return false;
      continue;
    }
    const char next = At(p_ + 1);
    if (next == '/') {
      if (!EndTag()) return false;
    } else if (next == '!') {
      p_ += 1;
      if (!Match("!--") || !Comment()) return false;
    } else if (next == '?') {
      return false;
    } else if (!StartTag()) {
      return false;
    }
  }
  // After the root: blanks and comments only.
  for (;;) {
    SkipSpace();
    if (!More()) return true;
    if (!Match("<!--") || !Comment()) return false;
  }
}

// After "<?xml" and a blank: version 1.0, optional encoding UTF-8, optional standalone.
bool PlainScanner::Declaration() {
  SkipSpace();
  std::string_view value;
  if (!Match("version") || !Eq() || !QuotedValue(value) || value != "1.0") return false;
  bool blank = SkipSpace();
  if (blank && Match("encoding")) {
    if (!Eq() || !QuotedValue(value) || value.size() != 5) return false;
    if ((value[0] | 0x20) != 'u' || (value[1] | 0x20) != 't' || (value[2] | 0x20) != 'f' ||
        value[3] != '-' || value[4] != '8')
      return false;
    encoding_ = value;
    blank = SkipSpace();
  }
  if (blank && Match("standalone")) {
    if (!Eq() || !QuotedValue(value) || (value != "yes" && value != "no")) return false;
    SkipSpace();
  }
  return Match("?>");
}

// After "<!--": up to "-->", no "--" inside, only XML characters.
bool PlainScanner::Comment() {
  const size_t from = p_;
  const size_t dashes = s_.find("--", from);
  if (dashes == std::string_view::npos || At(dashes + 2) != '>') return false;
  const auto* b = reinterpret_cast<const unsigned char*>(s_.data());
  for (size_t i = from; i < dashes;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
    } else {
      const size_t n = Utf8CharLength(b + i, b + dashes);
      if (n == 0) return false;
      i += n;
    }
  }
  p_ = dashes + 3;
  return !content_ || content_->Comment(s_.substr(from, dashes - from));
}

bool PlainScanner::Eq() {
  SkipSpace();
  if (!Match("=")) return false;
  SkipSpace();
  return true;
}

// A quoted value without '<', references or line breaks, of XML characters.
bool PlainScanner::QuotedValue(std::string_view& value) {
  size_t close = 0;
  if (!ScanQuotedValue(reinterpret_cast<const unsigned char*>(s_.data()), p_, end_, close)) return false;
  value = s_.substr(p_ + 1, close - p_ - 1);
  p_ = close + 1;
  return true;
}

// Character data up to the next '<': XML characters, no "]]>", and only the
// predefined entities and character references.
bool PlainScanner::Text() {
  const auto* b = reinterpret_cast<const unsigned char*>(s_.data());
  const size_t end = end_;
  size_t i = p_;
  for (;;) {
    i = SkipTextBytes(b, i, end);
    if (i >= end) break;
    const unsigned char c = b[i];
    if (c == '<') break;
    if (c < 0x80) {
      if (c < 0x20) return false;  // tab, line feed and return are plain text
      if (c == '&') {
        p_ = i;
        if (!Reference()) return false;
        i = p_;
        continue;
      }
      if (c == ']' && s_.substr(i, 3) == "]]>") return false;
      ++i;
    } else {
      const size_t n = Utf8CharLength(b + i, b + end);
      if (n == 0) return false;
      i += n;
    }
  }
  p_ = i;
  return true;
}

bool PlainScanner::Reference() {
  const size_t semi = s_.find(';', p_);
  if (semi == std::string_view::npos || semi - p_ > 12) return false;
  const std::string_view name = s_.substr(p_ + 1, semi - p_ - 1);
  if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") {
    p_ = semi + 1;
    return true;
  }
  if (name.size() < 2 || name[0] != '#') return false;
  unsigned long cp = 0;
  if (name[1] == 'x') {
    if (name.size() < 3) return false;
    for (size_t i = 2; i < name.size(); ++i) {
      const char h = name[i];
      const int v = IsDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
      if (v < 0) return false;
      cp = cp * 16 + static_cast<unsigned long>(v);
    }
  } else {
    for (size_t i = 1; i < name.size(); ++i) {
      if (!IsDigit(name[i])) return false;
      cp = cp * 10 + static_cast<unsigned long>(name[i] - '0');
    }
  }
  const bool isChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                      (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
  if (!isChar) return false;
  p_ = semi + 1;
  return true;
}

bool PlainScanner::Resolve(std::string_view prefix, std::string_view& uri) {
  if (resolvedGeneration_ == generation_ && SameShort(prefix, resolvedPrefix_)) {
    uri = resolvedUri_;
    return true;
  }
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (SameShort(bindings_[i].prefix, prefix)) {
      uri = bindings_[i].uri;
      resolvedGeneration_ = generation_;
      resolvedPrefix_ = prefix;
      resolvedUri_ = uri;
      return true;
    }
  }
  uri = {};
  return prefix.empty();  // no default namespace: none
}

[[gnu::always_inline]] inline bool PlainScanner::ParseStartTag(std::string_view& qname, std::string_view& prefix,
                                 std::string_view& local, std::string_view& uri, bool& selfClosing) {
  // The whole tag in one pass with the position in a local: a member would
  // be reloaded after every store.
  const char* b = s_.data();
  const auto* u = reinterpret_cast<const unsigned char*>(b);
  const size_t end = end_;
  size_t i = p_ + 1;  // after '<'
  {
    ScannedName name;
    if (!ScanName(u, i, end, name)) return false;
    qname = std::string_view(b + i, name.end - i);
    if (name.colon == std::string_view::npos) {
      prefix = {};
      local = qname;
    } else {
      prefix = std::string_view(b + i, name.colon - i);
      local = std::string_view(b + name.colon + 1, name.end - name.colon - 1);
    }
    i = name.end;
  }
  attrs_.clear();
  selfClosing = false;
  bool declarations = false, prefixed = false;
  auto isSpace = [u](size_t k) { return (kClasses[u[k]] & kSpace) != 0; };
  for (;;) {
    size_t j = i;
    while (j < end && isSpace(j)) ++j;
    if (j >= end) return false;
    if (b[j] == '>') {
      i = j + 1;
      break;
    }
    if (b[j] == '/') {
      if (j + 1 >= end || b[j + 1] != '>') return false;
      i = j + 2;
      selfClosing = true;
      break;
    }
    if (j == i) return false;  // attributes are set apart by blanks
    i = j;

    const size_t nameFrom = i;
    ScannedName name;
    if (!ScanName(u, i, end, name)) return false;
    const size_t nameEnd = i = name.end, colon = name.colon;

    if (i < end && b[i] == '=') {
      ++i;
    } else {
      while (i < end && isSpace(i)) ++i;
      if (i >= end || b[i] != '=') return false;
      ++i;
      while (i < end && isSpace(i)) ++i;
    }
    const size_t valueFrom = i + 1;
    if (!ScanQuotedValue(u, i, end, i)) return false;
    const std::string_view qname(b + nameFrom, nameEnd - nameFrom);
    const std::string_view value(b + valueFrom, i - valueFrom);
    ++i;  // the closing quote

    if (attrs_.size() >= kMaxPlainAttributes) return false;
    for (const Attr& other : attrs_)
      if (other.qname.size() == qname.size() && other.qname[0] == qname[0] && other.qname == qname)
        return false;
    Attr& a = attrs_.emplace_back();
    a.qname = qname;
    a.value = value;
    if (colon == std::string_view::npos) {
      a.local = qname;
    } else {
      a.prefix = std::string_view(b + nameFrom, colon - nameFrom);
      a.local = std::string_view(b + colon + 1, nameEnd - colon - 1);
    }
    if (a.IsDeclaration()) declarations = true;
    else if (!a.prefix.empty()) prefixed = true;
  }
  p_ = i;

  // Namespace declarations first: they hold for the element's own names.
  if (declarations || prefixed) {
    for (const Attr& a : attrs_) {
      if (a.prefix.empty() && a.local == "xmlns") {
        if (!a.value.empty() && !IsPlainAbsoluteUri(a.value)) return false;
        if (a.value == kXmlNamespace || a.value == kXmlnsNamespace) return false;
        Bind({}, a.value);
      } else if (a.prefix == "xmlns") {
        if (StartsWithXmlIgnoringCase(a.local) || !IsPlainAbsoluteUri(a.value)) return false;
        if (a.value == kXmlNamespace || a.value == kXmlnsNamespace) return false;
        Bind(a.local, a.value);
      } else if (StartsWithXmlIgnoringCase(a.prefix)) {
        return false;
      }
    }
  }
  if (StartsWithXmlIgnoringCase(prefix)) return false;
  if (!Resolve(prefix, uri)) return false;
  if (!prefixed) return true;
  // Prefixed attributes: declared prefixes, and no two with one expanded name.
  for (size_t i = 0; i < attrs_.size(); ++i) {
    const Attr& a = attrs_[i];
    if (a.prefix.empty() || a.prefix == "xmlns") continue;
    std::string_view ns;
    if (!Resolve(a.prefix, ns) || ns.empty()) return false;
    for (size_t k = 0; k < i; ++k) {
      const Attr& other = attrs_[k];
      if (other.prefix.empty() || other.prefix == "xmlns" || other.local != a.local) continue;
      std::string_view otherNs;
      Resolve(other.prefix, otherNs);
      if (otherNs == ns) return false;
    }
  }
  return true;
}

bool PlainScanner::StartTag() {
  if (open_.size() >= kMaxPlainDepth) return false;
  const size_t at = p_;
  const size_t mark = bindings_.size();
  std::string_view qname, prefix, local, uri;
  bool selfClosing = false;
  if (!ParseStartTag(qname, prefix, local, uri, selfClosing)) return false;
  const int depth = static_cast<int>(open_.size());
  Started(at, depth, prefix, local, uri, mark);
  if (content_ && !content_->StartElement(prefix, local, std::span(bindings_).subspan(mark), attrs_))
    return false;
  if (selfClosing) {
    Unbind(mark);
    Ended(depth);
    return !content_ || content_->EndElement();
  }
  open_.push_back({qname, mark});
  return true;
}

[[gnu::always_inline]] inline void PlainScanner::Started(size_t at, int depth, std::string_view prefix, std::string_view local,
                           std::string_view uri, size_t firstBinding) {
  if (!handler_) return;
  if (!eager_) {
    events_.push_back({at, depth, true});
  } else if (skipBelow_ < 0 && !Report(depth, prefix, local, uri, firstBinding)) {
    skipBelow_ = depth;
  }
}

[[gnu::always_inline]] inline void PlainScanner::Ended(int depth) {
  if (!handler_) return;
  if (!eager_) {
    events_.push_back({0, depth, false});
    return;
  }
  if (skipBelow_ >= 0 && depth > skipBelow_) return;
  if (skipBelow_ == depth) skipBelow_ = -1;
  handler_->EndElement(depth);
}

// As the parser reports them: an element whose start was answered with false
// has its descendants left out; every reported start gets its end.
void PlainScanner::Replay() {
  Unbind(0);
  std::vector<size_t> marks;
  long skipBelow = -1;
  for (const Event& e : events_) {
    if (e.start) {
      if (skipBelow >= 0) continue;
      marks.push_back(bindings_.size());
      p_ = e.offset;
      std::string_view qname, prefix, local, uri;
      bool selfClosing = false;
      ParseStartTag(qname, prefix, local, uri, selfClosing);  // checked already
      if (!Report(e.depth, prefix, local, uri, marks.back())) skipBelow = e.depth;
    } else {
      if (skipBelow >= 0 && e.depth > skipBelow) continue;
      if (skipBelow == e.depth) skipBelow = -1;
      Unbind(marks.back());
      marks.pop_back();
      handler_->EndElement(e.depth);
    }
  }
}

bool PlainScanner::EndTag() {
  p_ += 2;  // "</"
  // The name of the open element, and not the start of a longer one.
  const std::string_view expected = open_.back().qname;
  if (s_.compare(p_, expected.size(), expected) != 0) return false;
  const size_t after = p_ + expected.size();
  if (after < end_) {
    const char c = s_[after];
    if (IsNameChar(c) || c == ':' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  p_ = after;
  SkipSpace();
  if (!Match(">")) return false;
  Unbind(open_.back().bindingMark);
  open_.pop_back();
  Ended(static_cast<int>(open_.size()));
  return !content_ || content_->EndElement();
}

bool PlainScanner::Report(int depth, std::string_view prefix, std::string_view local, std::string_view uri,
                          size_t firstBinding) {
  StreamElement element;
  element.depth_ = depth;
  element.localName_ = local;
  element.prefix_ = prefix;
  element.namespaceUri_ = uri;
  element.plainNamespaces_ = bindings_.data() + firstBinding;
  element.namespaceCount_ = static_cast<int>(bindings_.size() - firstBinding);
  element.plainAttributes_ = attrs_.data();
  element.attributeCount_ = static_cast<int>(attrs_.size());
  return handler_->StartElement(element);
}

bool ScanPlainDocument(std::string_view bytes, StreamHandler* handler) {
  return PlainScanner(bytes, handler, false).Run();
}

bool ScanPlainDocumentEagerly(std::string_view bytes, StreamHandler& handler) {
  return PlainScanner(bytes, &handler, true).Run();
}

bool ScanPlainContent(std::string_view bytes, PlainContentHandler& handler) {
  return PlainScanner(bytes, handler).Run();
}

}  // namespace tolumbra::xml
