/*
 * Reads the rows of one sheet of an .xlsx workbook, a zip archive of XML parts, without holding
 * the whole sheet in memory. The workbook part names the sheets, the relationships part leads from
 * the chosen one to its own part, and the shared strings are loaded whole before the sheet,
 * because its cells refer to them by index. PartParser inflates a part piece by piece and turns
 * libxml2's callbacks into calls on a PartHandler. SheetHandler queues finished rows, and
 * Reader::Next drains that queue, parsing further pieces only while it is empty.
 */
#include "platform/xlsx_reader.h"

#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/exception.h"
#include "platform/xml_parse.h"

namespace tolumbra::xlsx {

namespace {

using xml::internal::View;

// The settings of the platform layer's other readers of untrusted XML: no
// network, nothing printed, and only the predefined entities (a document type
// declaration is refused before its content is read). Unlike theirs, the
// limits libxml2 keeps without XML_PARSE_HUGE stay on: a name, an attribute
// value or a single text of 10,000,000 bytes at most. Blank text is kept:
// a cell may hold only spaces.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// OnStart counts against it: 256 open elements pass, the 257th stops the parse.
constexpr int kMaxDepth = 256;  // the nesting libxml2 allows by default
// 65,536 bytes, the most one Step inflates. A piece may end anywhere, even inside a tag, since the
// push parser keeps what is incomplete until the next one.
constexpr size_t kPieceBytes = size_t{64} << 10;
// X is 24, F is 6 and D is 4, so XFD is 24 * 676 + 6 * 26 + 4 = 16384.
constexpr int kExcelColumns = 16384;  // A to XFD

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";

[[noreturn]] void Fail(const std::string& message, const std::string& path) {
  throw Exception(message, ErrorKind::kFile, path);
}

std::string NotAWorkbook(const std::string& path, std::string_view why) {
  return path + " is not an Excel workbook (.xlsx): " + std::string(why);
}

// Unlike zip_close, zip_discard writes nothing and returns no error, so a destructor has no
// failure to report.
struct ArchiveClose {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }  // opened read-only
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveClose>;

struct EntryClose {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};

// Freeing the context is enough: the SAX handlers PartParser sets build no document tree that
// would need freeing as well.
struct ContextFree {
  void operator()(xmlParserCtxtPtr ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

ArchivePtr OpenArchive(const std::string& path) {
  int code = 0;
  ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (archive) return archive;
  zip_error_t error;
  zip_error_init_with_code(&error, code);  // takes errno for a system error
  // Copied before zip_error_fini, which releases the text that zip_error_strerror returns.
  const std::string reason = zip_error_strerror(&error);
  zip_error_fini(&error);
  // These two codes speak of the file's content, so the message says it is no workbook; others,
  // such as a missing file or denied access, are reported as a failure to read.
  if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) Fail(NotAWorkbook(path, reason), path);
  Fail("Cannot read " + path + ": " + reason, path);
}

bool HasPart(zip_t* archive, std::string_view part) {
  // With no flags the whole name must match, case included. A negative index means the archive has
  // no such entry.
  return zip_name_locate(archive, std::string(part).c_str(), 0) >= 0;
}

// The attributes of one start tag, as libxml2's SAX2 hands them over: five
// pointers each (local name, prefix, URI, value start, value end).
class Attributes final {
 public:
  // Borrows the parser's array: this object and the views it returns hold only during the Start
  // call that receives them, so a handler must copy what it keeps.
  Attributes(const xmlChar** attributes, int count) : attributes_(attributes), count_(count) {}

  // The unprefixed attribute's value, references decoded.
  std::optional<std::string_view> Get(std::string_view name) const { return Find(name, false); }
  // The value of the attribute of this local name in some namespace (r:id).
  std::optional<std::string_view> GetQualified(std::string_view name) const { return Find(name, true); }

 private:
  std::optional<std::string_view> Find(std::string_view name, bool qualified) const {
    for (int i = 0; i < count_; ++i) {
      const xmlChar* const* a = attributes_ + 5 * i;
      // The namespace URI decides, not the prefix: an attribute without one counts as unqualified.
      // So id and r:id stay apart even when a writer binds another prefix than r.
      if ((a[2] != nullptr) != qualified || View(a[0]) != name) continue;
      // The value has no terminating zero; its end comes from the fifth pointer.
      return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    }
    return std::nullopt;
  }

  const xmlChar** attributes_;
  int count_;
};

// What a part's reader is told. Element names are local names: the parts'
// namespace prefixes vary between the programs that write them. A handler's
// exception stops the parse and comes out of the parser's Step.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  virtual void Start(std::string_view name, const Attributes& attributes) = 0;
  virtual void End(std::string_view name) { (void)name; }
  // One run of text may arrive in several calls, split at a piece's end or at a reference, so a
  // handler has to append and must not take a call for the whole value.
  virtual void Text(std::string_view text) { (void)text; }
};

// One part of the archive read as a stream and parsed by libxml2's push
// parser a piece at a time: at most `maxBytes` inflated bytes, however many
// the archive's headers announce.
class PartParser final {
 public:
  // Opens the entry and prepares the parser but reads no data yet; that starts with the first
  // Step. The archive and the handler are borrowed and must outlive this object.
  PartParser(zip_t* archive, const std::string& path, std::string part, uint64_t maxBytes,
             PartHandler& handler)
      : path_(path), part_(std::move(part)), maxBytes_(maxBytes), handler_(handler) {
    entry_.reset(zip_fopen(archive, part_.c_str(), 0));
    if (!entry_) Fail(Where() + "cannot be read: " + zip_strerror(archive), path_);
    // Zeroed, so libxml2 skips the events not set here, such as comments and processing
    // instructions.
    xmlSAXHandler sax{};
    // Without this mark libxml2 would ignore the namespace-aware element callbacks set next.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &PartParser::OnStart;
    sax.endElementNs = &PartParser::OnEnd;
    sax.characters = &PartParser::OnText;
    sax.cdataBlock = &PartParser::OnText;
    sax.internalSubset = &PartParser::OnDocumentType;
    sax.serror = &PartParser::OnError;  // read from the context once a piece is parsed
    // A function's static is initialised once even when several threads build their first parser
    // together, so the library's global setup is not run in parallel from here.
    static const bool ready = [] {
      xmlInitParser();
      return true;
    }();
    (void)ready;
    ctxt_.reset(xmlCreatePushParserCtxt(&sax, this, nullptr, 0, part_.c_str()));
    if (!ctxt_) throw Exception("Out of memory");
    // Has to precede the first chunk, or the start of the part would be parsed under the default
    // options.
    xmlCtxtUseOptions(ctxt_.get(), kParseOptions);
    piece_ = std::make_unique<char[]>(kPieceBytes);
  }

  // Reads and parses one piece of the part; false once the whole part is parsed.
  bool Step() {
    if (finished_) return false;
    const zip_int64_t count = zip_fread(entry_.get(), piece_.get(), kPieceBytes);
    if (count < 0) Fail(Where() + "cannot be read: " + zip_file_strerror(entry_.get()), path_);
    bytes_ += static_cast<uint64_t>(count);
    // Tested before the piece is parsed, so the excess never reaches a handler. The limit itself
    // is allowed: with 100,000, pieces of 65,536 and 34,464 bytes pass and one byte more fails.
    if (bytes_ > maxBytes_)
      Fail(Where() + "larger than " + std::to_string(maxBytes_) + " bytes uncompressed", path_);
    // An empty read is the part's end. The parser is still called once with its terminate flag,
    // which is how a part cut off inside an element is found to be malformed.
    const bool last = count == 0;
    int result;
    {
      xml::internal::QuietMessages quiet;
      result = xmlParseChunk(ctxt_.get(), piece_.get(), static_cast<int>(count), last ? 1 : 0);
    }
    Check(result);
    finished_ = last;
    return !last;
  }

  void ReadAll() {
    while (Step()) {
    }
  }

  // The message's start for the part at `line` (0: no line).
  std::string Where(int line = 0) const {
    std::string where = path_ + ": " + part_ + ": ";
    if (line > 0) where += "line " + std::to_string(line) + ": ";
    return where;
  }

 private:
  int Line() const noexcept { return ctxt_ && ctxt_->input ? ctxt_->input->line : 0; }

  // Turns whatever stopped the parse into an exception. The reasons recorded by the callbacks are
  // tested first, because xmlStopParser leaves an error in the context too, and that one would
  // hide the real cause.
  void Check(int result) {
    if (failure_) std::rethrow_exception(failure_);
    if (documentTypeLine_ > 0)
      Fail(Where(documentTypeLine_) + "Document type declaration not allowed", path_);
    if (tooDeepLine_ > 0)
      Fail(Where(tooDeepLine_) + "Excessive depth in document: " + std::to_string(kMaxDepth), path_);
    if (result != 0 || !ctxt_->wellFormed) {
      const xmlError* error = xmlCtxtGetLastError(ctxt_.get());
      std::string_view reason = error && error->message ? std::string_view(error->message)
                                                        : std::string_view("Document is not well formed");
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.remove_suffix(1);
      Fail(Where(error ? error->line : 0) + std::string(reason), path_);
    }
  }

  // Keeps the exception for Check to rethrow once xmlParseChunk has returned: it must not unwind
  // through libxml2, which is C code. The first failure wins.
  void Stop(std::exception_ptr failure) noexcept {
    if (!failure_) failure_ = std::move(failure);
    xmlStopParser(ctxt_.get());
  }

  static void OnStart(void* ctx, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                      const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto* self = static_cast<PartParser*>(ctx);
    // After a stop, further events are dropped, so the handler's state and the recorded reason
    // stay as they were.
    if (self->stopped()) return;
    if (++self->depth_ > kMaxDepth) {
      // The line also serves as the flag that stopped() and Check test, so an unknown line, 0, is
      // recorded as 1.
      self->tooDeepLine_ = std::max(self->Line(), 1);
      xmlStopParser(self->ctxt_.get());
      return;
    }
    try {
      self->handler_.Start(View(localName), Attributes(attributes, attributeCount));
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  static void OnEnd(void* ctx, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<PartParser*>(ctx);
    if (self->stopped()) return;
    // Balances OnStart, as libxml2 reports an end for an empty element such as <c/> too.
    --self->depth_;
    try {
      self->handler_.End(View(localName));
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  static void OnText(void* ctx, const xmlChar* text, int length) {
    auto* self = static_cast<PartParser*>(ctx);
    if (self->stopped()) return;
    try {
      self->handler_.Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    } catch (...) {
      self->Stop(std::current_exception());
    }
  }

  // Called once the declaration's name and external identifier are read,
  // before its internal subset: no entity is ever declared.
  static void OnDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<PartParser*>(ctx);
    self->documentTypeLine_ = std::max(self->Line(), 1);
    xmlStopParser(self->ctxt_.get());
  }

  static void OnError(void*, xmlErrorPtr) {}

  bool stopped() const noexcept { return failure_ || documentTypeLine_ > 0 || tooDeepLine_ > 0; }

  std::string path_;
  std::string part_;
  uint64_t maxBytes_;
  // Borrowed, as the constructor requires.
  PartHandler& handler_;
  std::unique_ptr<zip_file_t, EntryClose> entry_;
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt_;
  std::unique_ptr<char[]> piece_;
  // Inflated bytes read so far, counted over the whole part.
  uint64_t bytes_ = 0;
  int depth_ = 0;
  int documentTypeLine_ = 0;
  int tooDeepLine_ = 0;
  std::exception_ptr failure_;
  bool finished_ = false;
};

// The name is what a user picks the sheet by; the relation id is the key that leads to its part.
struct SheetEntry {
  std::string name;
  std::string relationId;
};

// xl/workbook.xml: <sheets><sheet name="..." r:id="rId1"/>...
class WorkbookHandler final : public PartHandler {
 public:
  void Start(std::string_view name, const Attributes& attributes) override {
    if (name != "sheet") return;
    // Entries keep the document's order, so the first one is the default sheet. A missing
    // attribute becomes an empty string; an empty relation id fails later and only for the sheet
    // being opened, so the names can still be listed.
    SheetEntry& sheet = sheets.emplace_back();
    sheet.name = attributes.Get("name").value_or("");
    sheet.relationId = attributes.GetQualified("id").value_or("");
  }
  std::vector<SheetEntry> sheets;
};

// xl/_rels/workbook.xml.rels: the targets of the sheet's relationship and of
// the shared strings table's, relative to xl/.
class RelationshipsHandler final : public PartHandler {
 public:
  // Keeps a view of the id, so the string behind it must live until the part is parsed.
  explicit RelationshipsHandler(std::string_view sheetId) : sheetId_(sheetId) {}
  void Start(std::string_view name, const Attributes& attributes) override {
    if (name != "Relationship") return;
    const std::string_view target = attributes.Get("Target").value_or("");
    // An absent Id compares unequal to any text, even to an empty sheet id.
    if (attributes.Get("Id") == sheetId_) sheetTarget = target;
    // Only the ending is compared, because the part of the URI before it differs between the
    // transitional and the strict form of the format.
    if (attributes.Get("Type").value_or("").ends_with("/sharedStrings")) sharedStringsTarget = target;
  }
  std::string sheetTarget;
  std::string sharedStringsTarget;

 private:
  std::string_view sheetId_;
};

// A relationship's target as a part name: from the archive's root when it
// starts with '/', else from xl/, its "." and ".." steps resolved.
std::string PartName(std::string_view target) {
  // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "../a.xml" becomes "a.xml", and
  // "/xl/b.xml" becomes "xl/b.xml", the form in which the archive names its entries.
  std::vector<std::string_view> steps;
  if (!target.starts_with('/')) steps.push_back("xl");
  while (!target.empty()) {
    const size_t slash = target.find('/');
    const std::string_view step = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." at the root is dropped, so the name cannot climb out of the archive.
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string name;
  for (const std::string_view step : steps) {
    if (!name.empty()) name += '/';
    name += step;
  }
  return name;
}

// The text of a string item (<si> of the table, <is> of a cell): its <t>, or
// the <t> of each rich text run, leaving out phonetic hints (<rPh>).
class StringItemText final {
 public:
  // Must run before each item: it also clears the text, which the owner may have moved away.
  void Begin() {
    text.clear();
    phonetic_ = 0;
    inText_ = false;
  }
  void Start(std::string_view name) {
    if (name == "rPh") ++phonetic_;
    // <si><r><t>A</t></r><rPh><t>B</t></rPh></si> gives "A": the second <t> opens while phonetic_
    // is 1.
    if (name == "t" && phonetic_ == 0) inText_ = true;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_ > 0) --phonetic_;
    if (name == "t") inText_ = false;
  }
  // The owner asks this before appending to `text` itself, which lets it apply its own size limit
  // first.
  bool Collecting() const noexcept { return inText_; }
  std::string text;

 private:
  int phonetic_ = 0;
  bool inText_ = false;
};

// xl/sharedStrings.xml: <sst><si>...</si>...</sst>, held within the bounds.
class SharedStringsHandler final : public PartHandler {
 public:
  SharedStringsHandler(const Limits& limits, std::string where, const std::string& path)
      : limits_(limits), where_(std::move(where)), path_(path) {}

  void Start(std::string_view name, const Attributes&) override {
    if (name == "si") {
      // Tested before the item is begun, so the table never holds more than the limit.
      if (strings.size() >= limits_.maxSharedStrings)
        Fail(where_ + "more than " + std::to_string(limits_.maxSharedStrings) + " shared strings", path_);
      inItem_ = true;
      item_.Begin();
    } else if (inItem_) {
      item_.Start(name);
    }
  }
  void End(std::string_view name) override {
    if (!inItem_) return;
    if (name != "si") {
      item_.End(name);
      return;
    }
    inItem_ = false;
    // An empty item is stored as well: cells refer to strings by position, and leaving one out
    // would shift those after it.
    strings.push_back(std::move(item_.text));
  }
  void Text(std::string_view text) override {
    if (!inItem_ || !item_.Collecting()) return;
    // Counts the text of the whole table, not of one string, and is tested before the text is
    // stored.
    bytes_ += text.size();
    if (bytes_ > limits_.maxSharedStringBytes)
      Fail(where_ + "shared strings longer than " + std::to_string(limits_.maxSharedStringBytes) +
               " bytes in all",
           path_);
    item_.text += text;
  }

  std::vector<std::string> strings;

 private:
  const Limits& limits_;
  std::string where_;  // the part's name for messages
  const std::string& path_;
  StringItemText item_;
  size_t bytes_ = 0;
  bool inItem_ = false;
};

// A number's text as stored, or for a whole number of at most 15 digits in
// exponent form, its digits: "9.89120000001E+11" is "989120000001".
std::string NumberText(std::string_view stored) {
  const size_t e = stored.find_first_of("eE");
  if (e == std::string_view::npos) return std::string(stored);
  std::string_view mantissa = stored.substr(0, e);
  std::string_view exponentText = stored.substr(e + 1);
  // std::from_chars accepts a minus sign but no plus sign.
  if (exponentText.starts_with('+')) exponentText.remove_prefix(1);
  int exponent = 0;
  const auto [end, error] =
      std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // An exponent that is malformed or does not fit an int leaves the stored text unchanged.
  if (error != std::errc() || end != exponentText.data() + exponentText.size() || exponentText.empty())
    return std::string(stored);
  const bool negative = mantissa.starts_with('-');
  if (negative) mantissa.remove_prefix(1);
  const size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  std::string digits = std::string(whole) + std::string(fraction);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::string(stored);
  // The decimal point falls after `pointAt` of the digits, leading zeros gone.
  const size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
  digits.erase(0, zeros);
  // For "9.89120000001E+11" the digits are 989120000001 and pointAt is 1 - 0 + 11 = 12, their full
  // length. For "0.012E+3" two zeros go, and 1 - 2 + 3 = 2 keeps "12". The sum is made in long
  // long, as the exponent may be near an int's limits.
  const long long pointAt = static_cast<long long>(whole.size()) - static_cast<long long>(zeros) + exponent;
  // Only zeros were there; a minus sign is dropped with them.
  if (digits.empty()) return "0";
  constexpr long long kMaxDigits = 15;  // Excel keeps no more
  if (pointAt < static_cast<long long>(digits.size())) {
    // Digits other than zero after the point mean a fraction: "1.50E+1" has pointAt 2 and gives
    // "15", while "1.25E+1" stays as stored.
    if (pointAt <= 0 || digits.find_first_not_of('0', static_cast<size_t>(pointAt)) != std::string::npos)
      return std::string(stored);  // not whole
    digits.resize(static_cast<size_t>(pointAt));
  }
  // Also bounds the padding below: "1E+20" has pointAt 21 and stays as stored, and a huge exponent
  // cannot ask for a huge string.
  if (pointAt > kMaxDigits) return std::string(stored);
  digits.resize(static_cast<size_t>(pointAt), '0');
  return negative ? "-" + digits : digits;
}

// The column (1-based) of a cell reference such as "C7"; 0 when it has none
// or it lies beyond `maxColumns`.
int ReferenceColumn(std::string_view reference, int maxColumns, bool& beyond) {
  // Letters are digits in base 26 counted from 1: "AB12" gives 1 * 26 + 2 = 28. `beyond` tells a
  // column past the limit from a malformed reference, as both return 0.
  int column = 0;
  size_t i = 0;
  beyond = false;
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
    column = column * 26 + (reference[i] - 'A' + 1);
    // Tested at each letter, so a long run of letters ends here before the int can overflow.
    if (column > maxColumns) {
      beyond = true;
      return 0;
    }
  }
  // Letters and digits are both needed: "7" and "C" are refused. The digits are checked for form
  // only, since the row's number comes from the row element.
  if (i == 0 || i == reference.size()) return 0;
  for (; i < reference.size(); ++i)
    if (reference[i] < '0' || reference[i] > '9') return 0;
  return column;
}

// The sheet's part: <sheetData><row r="7"><c r="C7" t="s"><v>0</v></c>...
// Each row with a value becomes a record once its end tag is parsed.
class SheetHandler final : public PartHandler {
 public:
  // Everything passed by reference is borrowed for the handler's life. The column limit is clamped
  // to 1 to 16384, so column A is accepted even under a limit of 0.
  SheetHandler(const Limits& limits, const std::vector<std::string>& strings, std::string where,
               const std::string& path, std::deque<Record>& ready)
      : limits_(limits),
        maxColumns_(std::clamp(limits.maxColumns, 1, kExcelColumns)),
        strings_(strings),
        where_(std::move(where)),
        path_(path),
        ready_(ready) {}

  void Start(std::string_view name, const Attributes& attributes) override {
    // Inside a cell only <v> and <is> switch text collection on. A formula's <f> sets neither
    // flag, so its text is dropped and its stored result is read instead.
    if (inCell_) {
      if (inInline_) {
        item_.Start(name);
      } else if (name == "v") {
        inValue_ = true;
      } else if (name == "is") {
        inInline_ = true;
        item_.Begin();
      }
      return;
    }
    if (name == "sheetData") {
      inSheetData_ = true;
    } else if (name == "row" && inSheetData_) {
      StartRow(attributes);
    } else if (name == "c" && inRow_) {
      StartCell(attributes);
    }
  }

  void End(std::string_view name) override {
    if (inCell_) {
      if (name == "c") {
        EndCell();
      } else if (inInline_) {
        if (name == "is") {
          inInline_ = false;
        } else {
          item_.End(name);
        }
      } else if (name == "v") {
        inValue_ = false;
      }
      return;
    }
    if (name == "row" && inRow_) {
      inRow_ = false;
      // A row whose cells are all empty gives no record, but row_ has moved on, so the records
      // after it still carry their sheet row numbers.
      if (!fields_.empty()) ready_.push_back(Record{std::move(fields_), row_});
      // A moved-from vector has no specified content, so it is cleared before the next row.
      fields_.clear();
    } else if (name == "sheetData") {
      inSheetData_ = false;
    }
  }

  void Text(std::string_view text) override {
    std::string* into =
        inInline_ ? (item_.Collecting() ? &item_.text : nullptr) : (inValue_ ? &value_ : nullptr);
    if (!into) return;
    // Adds up the row's finished cells, this cell so far and the new text: under a limit of 100,
    // 60 + 30 + 11 fails before anything is appended.
    if (rowBytes_ + into->size() + text.size() > limits_.maxRecordBytes) TooLong();
    *into += text;
  }

 private:
  [[noreturn]] void RowFail(const std::string& reason) const {
    Fail(where_ + "row " + std::to_string(row_) + ": " + reason, path_);
  }
  [[noreturn]] void TooLong() const {
    RowFail("row longer than " + std::to_string(limits_.maxRecordBytes) + " bytes");
  }

  void StartRow(const Attributes& attributes) {
    inRow_ = true;
    fields_.clear();
    rowBytes_ = 0;
    column_ = 0;
    // A row without a number follows the one before: after r="7" comes 8. A number must be an
    // integer of at least 1 with nothing after it, so "0" and "7a" are refused.
    if (const auto r = attributes.Get("r")) {
      int64_t number = 0;
      const auto [end, error] = std::from_chars(r->data(), r->data() + r->size(), number);
      if (error != std::errc() || end != r->data() + r->size() || number < 1)
        Fail(where_ + "a row's number is not valid: \"" + std::string(*r) + "\"", path_);
      row_ = number;
    } else {
      ++row_;
    }
  }

  void StartCell(const Attributes& attributes) {
    inCell_ = true;
    inValue_ = false;
    inInline_ = false;
    value_.clear();
    item_.Begin();
    // A cell without a type holds a number.
    type_ = attributes.Get("t").value_or("n");
    if (const auto r = attributes.Get("r")) {
      bool beyond = false;
      const int column = ReferenceColumn(*r, maxColumns_, beyond);
      // Has to come before the test for 0, which ReferenceColumn returns in this case too.
      if (beyond) RowFail("cell " + std::string(*r) + " lies beyond column " + std::to_string(maxColumns_));
      if (column == 0) RowFail("a cell's reference is not valid: \"" + std::string(*r) + "\"");
      column_ = column;
    } else {
      // A cell without a reference takes the column after the last cell, so the limit is tested
      // before the step.
      if (column_ >= maxColumns_) RowFail("a cell lies beyond column " + std::to_string(maxColumns_));
      ++column_;
    }
  }

  void EndCell() {
    inCell_ = false;
    std::string text;
    if (type_ == "s") {
      // A cell that has a type but no value, for example one that is merely formatted, counts as
      // empty and not as a bad index.
      if (value_.empty()) return;
      size_t index = 0;
      const auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      // The index must take up the whole value and lie inside the table; "-1" already fails in
      // from_chars, which accepts no sign for an unsigned type.
      if (error != std::errc() || end != value_.data() + value_.size() || index >= strings_.size())
        RowFail("a cell refers to shared string \"" + value_ + "\", which the workbook does not hold");
      // Copied, not moved, since other cells may refer to the same string.
      text = strings_[index];
    } else if (type_ == "inlineStr") {
      text = std::move(item_.text);
    } else if (type_ == "b") {
      // Without this an empty value would come out as TRUE below.
      if (value_.empty()) return;
      text = value_ == "0" ? "FALSE" : "TRUE";
    } else if (type_ == "n") {
      text = NumberText(value_);
    } else {
      text = std::move(value_);  // "str" (a formula's string), "e" (an error value), "d" (a date)
    }
    if (text.empty()) return;
    // Text compares but adds nothing to rowBytes_, and it sees just the index of a shared string;
    // the resolved text is counted here.
    rowBytes_ += text.size();
    if (rowBytes_ > limits_.maxRecordBytes) TooLong();
    const size_t at = static_cast<size_t>(column_ - 1);
    // Columns skipped by the sheet become empty fields: if C7 is the row's first value, `at` is 2
    // and two empty fields precede it. Empty cells have returned above, so a record never ends in
    // an empty field.
    if (fields_.size() <= at) fields_.resize(at + 1);
    fields_[at] = std::move(text);
  }

  const Limits& limits_;
  int maxColumns_;
  const std::vector<std::string>& strings_;
  std::string where_;  // the part's name for messages
  const std::string& path_;
  std::deque<Record>& ready_;
  std::vector<std::string> fields_;
  // Starts at 0, so a first row without a number becomes row 1.
  int64_t row_ = 0;
  size_t rowBytes_ = 0;
  int column_ = 0;  // of the last cell (1-based)
  std::string type_;
  std::string value_;
  StringItemText item_;
  bool inSheetData_ = false;
  bool inRow_ = false;
  bool inCell_ = false;
  bool inValue_ = false;
  bool inInline_ = false;
};

// Returns at least one sheet or throws, which lets the caller take the first without a test. The
// part is looked up beforehand so that some other kind of zip archive is reported as not being a
// workbook.
std::vector<SheetEntry> ReadSheets(zip_t* archive, const std::string& path, const Limits& limits) {
  if (!HasPart(archive, kWorkbookPart)) Fail(NotAWorkbook(path, "it holds no xl/workbook.xml"), path);
  WorkbookHandler handler;
  PartParser(archive, path, std::string(kWorkbookPart), limits.maxPartBytes, handler).ReadAll();
  if (handler.sheets.empty()) Fail(NotAWorkbook(path, "it holds no sheet"), path);
  return std::move(handler.sheets);
}

}  // namespace

// Reads just the workbook part, so it succeeds even when a sheet's own part is missing or damaged.
std::vector<std::string> SheetNames(const std::string& path, const Limits& limits) {
  const ArchivePtr archive = OpenArchive(path);
  std::vector<std::string> names;
  for (SheetEntry& sheet : ReadSheets(archive.get(), path, limits)) names.push_back(std::move(sheet.name));
  return names;
}

class Reader::Impl final {
 public:
  Impl(const std::string& path, const std::string& sheetName, const Limits& limits)
      : path_(path), limits_(limits), archive_(OpenArchive(path)) {
    // Has to outlive the relationships handler below, which keeps a view of the chosen sheet's id.
    std::vector<SheetEntry> sheets = ReadSheets(archive_.get(), path_, limits_);
    const SheetEntry* sheet = &sheets.front();
    if (!sheetName.empty()) {
      sheet = nullptr;
      for (const SheetEntry& s : sheets)
        if (s.name == sheetName) sheet = &s;
      if (!sheet) Fail(path_ + ": the workbook holds no sheet named \"" + sheetName + "\"", path_);
    }
    sheetName_ = sheet->name;

    if (!HasPart(archive_.get(), kWorkbookRelsPart))
      Fail(NotAWorkbook(path_, "it holds no " + std::string(kWorkbookRelsPart)), path_);
    RelationshipsHandler relationships(sheet->relationId);
    PartParser(archive_.get(), path_, std::string(kWorkbookRelsPart), limits_.maxPartBytes, relationships)
        .ReadAll();
    // Covers both a sheet without an id and an id that no relationship defines.
    if (sheet->relationId.empty() || relationships.sheetTarget.empty())
      Fail(std::string(path_).append(": ").append(kWorkbookRelsPart).append(": sheet \"") + sheetName_ +
               "\" has no part",
           path_);
    const std::string sheetPart = PartName(relationships.sheetTarget);
    if (!HasPart(archive_.get(), sheetPart))
      Fail(NotAWorkbook(path_, "it holds no " + sheetPart + " for sheet \"" + sheetName_ + "\""), path_);

    // The table is optional: a workbook may have just numbers or inline strings. Without it
    // strings_ stays empty, and a cell that refers to a shared string fails with its row number.
    if (!relationships.sharedStringsTarget.empty()) {
      const std::string stringsPart = PartName(relationships.sharedStringsTarget);
      if (HasPart(archive_.get(), stringsPart)) {
        SharedStringsHandler handler(limits_, Where(stringsPart), path_);
        PartParser(archive_.get(), path_, stringsPart, limits_.maxPartBytes, handler).ReadAll();
        strings_ = std::move(handler.strings);
      }
    }

    // Built last, once strings_ is filled, and the handler before the parser that refers to it.
    // The sheet's entry is opened here, but its content is not parsed until Next is called.
    sheetHandler_ = std::make_unique<SheetHandler>(limits_, strings_, Where(sheetPart), path_, ready_);
    sheetParser_ =
        std::make_unique<PartParser>(archive_.get(), path_, sheetPart, limits_.maxSheetBytes, *sheetHandler_);
  }

  const std::string& SheetName() const noexcept { return sheetName_; }

  std::string Where(const std::string& part) const { return path_ + ": " + part + ": "; }

  // One Step may complete many rows, or none when a row spans several pieces, hence the loop. A
  // fault is stored and thrown once the queue is empty, and again on any later call, so the failed
  // parser is not stepped further.
  bool Next(Record& record) {
    // The rows parsed before a fault come first; the parse cannot go on past it.
    while (ready_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      try {
        if (!sheetParser_->Step()) return false;
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    record = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

 private:
  // The order matters: members are destroyed from the last to the first, and the later ones borrow
  // the earlier. The parser uses the archive and the handler, and the handler refers to the path,
  // the limits, the strings and the queue.
  std::string path_;
  Limits limits_;
  ArchivePtr archive_;
  std::string sheetName_;
  std::vector<std::string> strings_;
  std::deque<Record> ready_;
  std::unique_ptr<SheetHandler> sheetHandler_;
  std::unique_ptr<PartParser> sheetParser_;
  std::exception_ptr failure_;
};

// A missing sheet, a bad archive or a damaged string table throws here; faults in the sheet's own
// content come out of Next.
Reader::Reader(const std::string& path, const std::string& sheetName, const Limits& limits)
    : impl_(std::make_unique<Impl>(path, sheetName, limits)) {}

// Defined here because destroying the unique_ptr needs the complete type of Impl.
Reader::~Reader() = default;

const std::string& Reader::SheetName() const noexcept { return impl_->SheetName(); }

bool Reader::Next(Record& record) { return impl_->Next(record); }

}  // namespace tolumbra::xlsx
