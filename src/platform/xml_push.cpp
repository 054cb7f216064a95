#include "platform/xml_push.h"

#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/xml_namespace_problem.h"
#include "platform/xml_parse.h"
#include "platform/xml_parse_error.h"

namespace tolumbra::xml {

using internal::View;

std::string_view PushElement::NamespacePrefix(int index) const noexcept { return View(namespaces_[2 * index]); }
std::string_view PushElement::NamespaceUriAt(int index) const noexcept { return View(namespaces_[2 * index + 1]); }
std::string_view PushElement::AttributeName(int index) const noexcept { return View(attributes_[5 * index]); }
std::string_view PushElement::AttributePrefix(int index) const noexcept { return View(attributes_[5 * index + 1]); }
std::string_view PushElement::AttributeUri(int index) const noexcept { return View(attributes_[5 * index + 2]); }

// libxml2 hands over each attribute as (local name, prefix, URI, value
// start, value end), the value with its references decoded.
std::string_view PushElement::AttributeValue(int index) const noexcept {
  const xmlChar* const* a = attributes_ + 5 * index;
  return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
}

std::optional<std::string_view> PushElement::Attribute(std::string_view name) const noexcept {
  for (int i = 0; i < attributeCount_; ++i)
    if (attributes_[5 * i + 1] == nullptr && AttributeName(i) == name) return AttributeValue(i);
  return std::nullopt;
}

std::string ElementLimitReason(std::string_view localName, bool namespaces) {
  return "Element " + std::string(localName) + " has more than " +
         std::to_string(namespaces ? kMaxNamespacesPerElement : kMaxAttributesPerElement) +
         (namespaces ? " namespace declarations" : " attributes");
}

std::string NameBytesReason() {
  return "The document has more than " + std::to_string(kMaxNameBytes) + " bytes of distinct names";
}

namespace {

// libxml2's own options but blank dropping, which it can do only while it
// builds a tree; the handler judges blanks the same way (IsDroppedBlank).
// XML_PARSE_HUGE and the depth guard as in xml_parse.cpp.
constexpr int kPushOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

// Pieces are given to libxml2 in amounts of at least this.
constexpr size_t kSliceSize = 16 * 1024;
// The clock is read once per this many callbacks.
constexpr unsigned kEventsPerClockCheck = 64;

constexpr std::string_view kDocumentTypeRefused = "Document type declaration not allowed";

// The first 40 characters of each line from the one the parser is in, for
// the message of a failed parse: the bytes themselves are not kept.
class LineStarts final {
 public:
  LineStarts() { lines_.emplace_back(); }

  // Lines after `lastLine` are not taken.
  void Add(std::string_view bytes, int lastLine = INT_MAX) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      Line& line = lines_.back();
      if (line.closed) {
        if (Last() >= lastLine) return;
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!nl) return;
        p = static_cast<const char*>(nl);
      }
      const auto b = static_cast<unsigned char>(*p++);
      if (b == '\n') {
        if (Last() >= lastLine) {
          line.closed = true;
          return;
        }
        lines_.emplace_back();
      } else if (b == '\r') {
        line.closed = true;
      } else if ((b & 0xC0) == 0x80 && line.chars > 0) {
        line.start += static_cast<char>(b);
      } else if (line.chars == 40) {
        line.closed = true;
      } else {
        ++line.chars;
        line.start += static_cast<char>(b);
      }
    }
  }

  // Lines before `line` are no longer needed (the first is kept).
  void DropBefore(int line) {
    while (first_ < line && lines_.size() > 1) {
      if (first_ == 1) firstLine_ = std::move(lines_.front().start);
      lines_.pop_front();
      ++first_;
    }
  }

  // Whether the start of `line` is known whole.
  bool Complete(int line) const { return line < Last() || (line == Last() && lines_.back().closed); }

  std::string_view Start(int line) const {
    if (line <= 1) return first_ == 1 ? std::string_view(lines_.front().start) : std::string_view(firstLine_);
    if (line < first_ || static_cast<size_t>(line - first_) >= lines_.size()) return {};
    return lines_[static_cast<size_t>(line - first_)].start;
  }

 private:
  int Last() const noexcept { return first_ + static_cast<int>(lines_.size()) - 1; }

  struct Line {
    std::string start;
    int chars = 0;
    bool closed = false;
  };
  std::deque<Line> lines_;
  int first_ = 1;  // number of lines_.front()
  std::string firstLine_;
};

// What libxml2 would know of an open element to judge a blank text.
struct Frame {
  std::string_view name;  // libxml2's own copy, valid while the element is open
  int line = 0;           // where its start tag ended
  bool hasChild = false;
  bool firstIsText = false;
  bool lastIsText = false;
};

}  // namespace

struct PushParser::State {
  PushHandler* handler = nullptr;
  PushOptions options;
  xmlParserCtxtPtr ctxt = nullptr;
  std::exception_ptr failure;
  int documentTypeLine = 0;
  int tooDeepLine = 0;
  std::string refusal;  // an element over a limit
  int refusalLine = 0;
  bool timedOut = false;
  unsigned events = 0;
  NamespaceProblem namespaceProblem;
  std::vector<Frame> frames;
  LineStarts lines;
  bool encodingFailed = false;
  bool anyBytes = false;
  bool rootEnded = false;
  std::string held;  // pieces not yet given to libxml2

  // A failed conversion from the declared encoding halts the parser with
  // this code and without a verdict of its own.
  void NoteConversion(int code) noexcept {
    if (code < 0 || code == XML_ERR_INVALID_ENCODING) encodingFailed = true;
    // A name the full dictionary refused halts the parser as if memory ran out.
    if (code == XML_ERR_NO_MEMORY && xmlDictSize(ctxt->dict) > 0 && refusalLine == 0 && Halted()) {
      refusal = NameBytesReason();
      refusalLine = std::max(Line(), 1);
    }
  }

  int Line() const noexcept { return ctxt->input ? ctxt->input->line : 1; }

  // The parser has stopped, at an error or at our word; libxml2 reads no more.
  bool Halted() const noexcept { return ctxt->instate == XML_PARSER_EOF; }

  bool PastDeadline() const { return options.deadline && std::chrono::steady_clock::now() >= *options.deadline; }

  // Looks at the clock now and then; false when the parse must stop.
  bool InTime() {
    if (!options.deadline || ++events % kEventsPerClockCheck != 0) return true;
    if (!PastDeadline()) return true;
    timedOut = true;
    xmlStopParser(ctxt);
    return false;
  }

  template <typename F>
  void Deliver(F&& f) {
    try {
      f();
    } catch (...) {
      if (!failure) failure = std::current_exception();
      xmlStopParser(ctxt);
    }
  }

  // A child of the open element begins; a text child is `text`.
  void NoteChild(bool text) {
    if (frames.empty()) return;
    Frame& f = frames.back();
    if (!f.hasChild) f.firstIsText = text;
    f.hasChild = true;
    f.lastIsText = text;
  }

  // libxml2's judgement of a blank text while it builds a tree: dropped
  // unless xml:space asks to keep it, it is not followed by markup, it is the
  // whole content of its element, or the element's first or last child is
  // text. Text from a reference (the input just past its ';') is kept.
  bool IsDroppedBlank(std::string_view text) const {
    if (frames.empty() || !ctxt->space || *ctxt->space == 1 || *ctxt->space == -2) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
      return false;
    const xmlChar* cur = ctxt->input ? ctxt->input->cur : nullptr;
    if (!cur) return false;
    if (cur > ctxt->input->base && cur[-1] == ';') return false;
    if (cur[0] != '<' && cur[0] != 0xD) return false;
    const Frame& f = frames.back();
    if (!f.hasChild && cur[0] == '<' && cur[1] == '/') return false;
    if (f.hasChild && (f.lastIsText || f.firstIsText)) return false;
    return true;
  }
};

namespace {

PushParser::State* StateOf(void* ctx) noexcept {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return ctxt ? static_cast<PushParser::State*>(ctxt->_private) : nullptr;
}

void Record(PushParser::State* state, const xmlError* error) noexcept {
  if (state) state->namespaceProblem.Record(error);
}

void OnContextError(void* ctx, xmlErrorPtr error) { Record(StateOf(ctx), error); }
void OnGenericMessage(void*, const char*, ...) {}

void RefuseDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  PushParser::State* state = StateOf(ctx);
  state->documentTypeLine = state->Line();
  xmlStopParser(state->ctxt);
}

void OnStart(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
             const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes) {
  PushParser::State* state = StateOf(ctx);
  if (static_cast<unsigned>(state->ctxt->nameNr) >= xmlParserMaxDepth) {
    state->tooDeepLine = state->Line();
    xmlStopParser(state->ctxt);
    return;
  }
  if (namespaceCount > kMaxNamespacesPerElement || attributeCount > kMaxAttributesPerElement) {
    const bool namespacesOver = namespaceCount > kMaxNamespacesPerElement;
    state->Deliver([&] { state->refusal = ElementLimitReason(View(localName), namespacesOver); });
    state->refusalLine = std::max(state->Line(), 1);
    xmlStopParser(state->ctxt);
    return;
  }
  if (!state->InTime()) return;
  state->NoteChild(false);
  state->Deliver([&] {
    state->frames.push_back(Frame{View(localName), state->Line()});
    // Nothing is defaulted without a DTD.
    const PushElement element(View(localName), View(prefix), View(uri), namespaces, namespaceCount, attributes,
                              attributeCount);
    state->handler->StartElement(element);
  });
}

void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  PushParser::State* state = StateOf(ctx);
  if (!state->InTime()) return;
  if (!state->frames.empty()) state->frames.pop_back();
  if (state->frames.empty()) state->rootEnded = true;
  state->Deliver([&] { state->handler->EndElement(); });
}

void OnCharacters(void* ctx, const xmlChar* text, int length) {
  PushParser::State* state = StateOf(ctx);
  if (state->frames.empty() || !state->InTime()) return;
  const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (state->IsDroppedBlank(piece)) return;
  state->NoteChild(true);
  state->Deliver([&] { state->handler->Text(piece); });
}

void OnCData(void* ctx, const xmlChar* text, int length) {
  PushParser::State* state = StateOf(ctx);
  if (state->frames.empty() || !state->InTime()) return;
  state->NoteChild(false);
  state->Deliver([&] {
    state->handler->CData(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
  });
}

void OnComment(void* ctx, const xmlChar* text) {
  PushParser::State* state = StateOf(ctx);
  if (state->frames.empty() || !state->InTime()) return;
  state->NoteChild(false);
  state->Deliver([&] { state->handler->Comment(View(text)); });
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  PushParser::State* state = StateOf(ctx);
  if (state->frames.empty() || !state->InTime()) return;
  state->NoteChild(false);
  state->Deliver([&] { state->handler->ProcessingInstruction(View(target), View(data)); });
}

struct GlobalHandlers final {
  explicit GlobalHandlers(PushParser::State* state)
      : structured(xmlStructuredError),
        structuredContext(xmlStructuredErrorContext),
        generic(xmlGenericError),
        genericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(state, [](void* s, xmlErrorPtr e) { Record(static_cast<PushParser::State*>(s), e); });
    xmlSetGenericErrorFunc(nullptr, OnGenericMessage);
  }
  ~GlobalHandlers() {
    xmlSetStructuredErrorFunc(structuredContext, structured);
    xmlSetGenericErrorFunc(genericContext, generic);
  }
  GlobalHandlers(const GlobalHandlers&) = delete;
  GlobalHandlers& operator=(const GlobalHandlers&) = delete;
  xmlStructuredErrorFunc structured;
  void* structuredContext;
  xmlGenericErrorFunc generic;
  void* genericContext;
};

}  // namespace

PushParser::PushParser(PushHandler& handler, PushOptions options) : state_(std::make_unique<State>()) {
  static const bool ready = [] {
    xmlInitParser();
    return true;
  }();
  (void)ready;
  state_->handler = &handler;
  state_->options = std::move(options);

  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.characters = OnCharacters;
  sax.ignorableWhitespace = OnCharacters;
  sax.cdataBlock = OnCData;
  sax.comment = OnComment;
  sax.processingInstruction = OnProcessingInstruction;
  sax.internalSubset = RefuseDocumentType;
  sax.serror = OnContextError;
  state_->ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!state_->ctxt) throw Exception("Out of memory");
  xmlCtxtUseOptions(state_->ctxt, kPushOptions);
  // XML_PARSE_HUGE lifted libxml2's limit on its dictionary; ours is smaller.
  xmlDictSetLimit(state_->ctxt->dict, kMaxNameBytes);
  state_->ctxt->sax->ignorableWhitespace = OnCharacters;
  state_->ctxt->vctxt.error = OnGenericMessage;
  state_->ctxt->vctxt.warning = OnGenericMessage;
  state_->ctxt->_private = state_.get();
}

PushParser::~PushParser() {
  if (state_->ctxt) xmlFreeParserCtxt(state_->ctxt);
}

void PushParser::Check(bool ending) {
  State& s = *state_;
  if (s.failure) std::rethrow_exception(s.failure);
  if (s.timedOut || s.PastDeadline()) {
    s.timedOut = true;
    if (s.options.onDeadline) s.options.onDeadline();
    throw Exception("The time limit passed while the document was read");
  }
  // A refusal's message quotes the start of its line, which may still be
  // on its way.
  const int line = s.documentTypeLine > 0 ? s.documentTypeLine : s.tooDeepLine > 0 ? s.tooDeepLine : s.refusalLine;
  if (line > 0 && !ending && !s.lines.Complete(line)) return;
  if (s.documentTypeLine > 0)
    throw EDOMParseError(ParseErrorMessageFor(kDocumentTypeRefused, s.documentTypeLine, s.lines.Start(s.documentTypeLine)));
  if (s.tooDeepLine > 0)
    throw EDOMParseError(ParseErrorMessageFor("Excessive depth in document: " + std::to_string(xmlParserMaxDepth),
                                              s.tooDeepLine, s.lines.Start(s.tooDeepLine)));
  if (s.refusalLine > 0) throw EDOMParseError(ParseErrorMessageFor(s.refusal, s.refusalLine, s.lines.Start(s.refusalLine)));
}

void PushParser::Feed(std::string_view bytes) {
  State& s = *state_;
  if (s.Halted()) {
    // Only the line of the verdict is still wanted.
    s.lines.Add(bytes, s.Line());
    Check(false);
    return;
  }
  // While libxml2 waits for the end of a construct (a comment, a text, a
  // tag) it looks for it from the construct's start at every piece: pieces
  // are held back until they are as many bytes as it holds, so the looking
  // stays linear in the document's size.
  const auto* input = s.ctxt->input;
  const size_t waiting = input && input->end && input->cur ? static_cast<size_t>(input->end - input->cur) : 0;
  if (s.held.size() + bytes.size() < std::max(waiting, kSliceSize)) {
    s.held.append(bytes);
    return;
  }
  if (!s.held.empty()) {
    s.held.append(bytes);
    const std::string held = std::move(s.held);
    s.held.clear();
    Parse(held);
    return;
  }
  Parse(bytes);
}

void PushParser::Parse(std::string_view bytes) {
  State& s = *state_;
  s.anyBytes = s.anyBytes || !bytes.empty();
  const GlobalHandlers quiet(&s);
  s.lines.Add(bytes);
  s.NoteConversion(xmlParseChunk(s.ctxt, bytes.data(), static_cast<int>(bytes.size()), 0));
  s.lines.DropBefore(s.Line());
  Check(false);
}

void PushParser::Finish() {
  State& s = *state_;
  if (!s.held.empty() && !s.Halted()) {
    const std::string held = std::move(s.held);
    s.held.clear();
    Parse(held);
  }
  // Ended inside the document, libxml2 pushed its bytes says only that the
  // end came early; pulling them it says where, and so does this.
  std::string ending;
  int endingLine = 0;
  if (!s.Halted()) {
    const bool wellFormed = s.ctxt->wellFormed;
    {
      const GlobalHandlers quiet(&s);
      s.NoteConversion(xmlParseChunk(s.ctxt, nullptr, 0, 1));
    }
    const std::string openName(s.frames.empty() ? std::string_view() : s.frames.back().name);
    const int openLine = s.frames.empty() ? 0 : s.frames.back().line;
    const xmlError* error = xmlCtxtGetLastError(s.ctxt);
    if (wellFormed && !s.ctxt->wellFormed && error && error->code == XML_ERR_DOCUMENT_END && !s.rootEnded) {
      endingLine = error->line;
      ending = !openName.empty() ? "Premature end of data in tag " + openName + " line " + std::to_string(openLine)
               : s.anyBytes      ? std::string("Start tag expected, '<' not found")
                                 : std::string("Document is empty");
    }
  }
  Check(true);
  if (!ending.empty()) throw EDOMParseError(ParseErrorMessageFor(ending, endingLine, s.lines.Start(endingLine)));
  if (!s.ctxt->wellFormed || s.encodingFailed) {
    const xmlError* error = xmlCtxtGetLastError(s.ctxt);
    std::string reason = error && error->message ? std::string(error->message)
                         : s.encodingFailed      ? std::string("Input conversion failed")
                                                 : std::string("Document is not well formed");
    // Pushed a document that does not begin with its element, libxml2 says
    // it is empty; pulled, that a start tag is expected.
    if (error && error->code == XML_ERR_DOCUMENT_EMPTY && s.anyBytes) reason = "Start tag expected, '<' not found";
    const int line = error ? error->line : 0;
    throw EDOMParseError(ParseErrorMessageFor(reason, line, s.lines.Start(line)));
  }
  if (s.namespaceProblem.found)
    throw EDOMParseError(ParseErrorMessageFor(s.namespaceProblem.reason, s.namespaceProblem.line,
                                               s.lines.Start(s.namespaceProblem.line)));
}

}  // namespace tolumbra::xml
