#include "platform/xml_parse.h"

#include <libxml/parserInternals.h>
#include <libxml/dict.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "platform/exception.h"
#include "platform/xml_namespace_problem.h"
#include "platform/xml_parse_error.h"
#include "platform/xml_push.h"

namespace tolumbra::xml::internal {

namespace {

// No network, no DTD loading, blank text dropped, nothing printed. Entity
// substitution is on only so that libxml2 hands over attribute values and
// namespace names with their references decoded: with document type
// declarations refused, the only entities are the predefined ones.
//
// XML_PARSE_HUGE lifts libxml2's 10,000,000-byte limit on one text, which it
// applies to text that is not ASCII only, so an answer within our own size
// cap is read whatever its script. What else it lifts is harmless here: the
// lengths of names, attribute values, comments and the dictionary stay below
// the document's size, and entity expansion needs a DTD. The one limit that
// is not bounded by the size, nesting depth (each level costs the parser
// about 180 bytes), is put back by GuardDepth.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING | XML_PARSE_HUGE;

constexpr std::string_view kDocumentTypeRefused = "Document type declaration not allowed";

struct ContextFree {
  void operator()(xmlParserCtxtPtr ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};

// What one parse learns beside libxml2's own verdict.
struct ParseState {
  void* owner = nullptr;
  std::exception_ptr failure;
  int documentTypeLine = 0;  // > 0: a document type declaration was met there
  int tooDeepLine = 0;       // > 0: an element nested deeper than libxml2's usual limit began there
  std::string refusal;       // an element over a limit of xml_push.h
  int refusalLine = 0;
  startElementNsSAX2Func startElement = nullptr;  // the handler's own
  const PushOptions* deadline = nullptr;
  unsigned elements = 0;
  NamespaceProblem namespaceProblem;
};

ParseState* StateOf(void* ctx) noexcept {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
}

void Record(ParseState* state, const xmlError* error) noexcept {
  if (state) state->namespaceProblem.Record(error);
}

// Every message libxml2 gives, for the context or through its global
// handlers (an encoder's complaint has no context), comes here and is never
// printed: the verdict is read from the context once the parse is over.
void OnContextError(void* ctx, xmlErrorPtr error) { Record(StateOf(ctx), error); }
void OnGlobalError(void* state, xmlErrorPtr error) { Record(static_cast<ParseState*>(state), error); }
void OnGenericMessage(void*, const char*, ...) {}

// Called once the declaration's name and external identifier are read,
// before its internal subset.
void RefuseDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (ParseState* state = StateOf(ctx)) state->documentTypeLine = ctxt->input ? ctxt->input->line : 1;
  xmlStopParser(ctxt);
}

struct MemoryInput {
  std::string_view rest;
};

int ReadInput(void* context, char* buffer, int length) {
  auto* input = static_cast<MemoryInput*>(context);
  const size_t count = std::min(input->rest.size(), static_cast<size_t>(length > 0 ? length : 0));
  input->rest.copy(buffer, count);
  input->rest.remove_prefix(count);
  return static_cast<int>(count);
}

// libxml2's own depth check (xmlParserMaxDepth, 256 levels) is off under
// XML_PARSE_HUGE; this one stops the parse at the same depth.
void GuardDepth(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                const xmlChar** attributes) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  ParseState* state = StateOf(ctx);
  if (!state) return;
  if (static_cast<unsigned>(ctxt->nameNr) >= xmlParserMaxDepth) {
    state->tooDeepLine = ctxt->input ? ctxt->input->line : 1;
    xmlStopParser(ctxt);
    return;
  }
  if (nbNamespaces > kMaxNamespacesPerElement || nbAttributes > kMaxAttributesPerElement) {
    state->refusal = ElementLimitReason(View(localname), nbNamespaces > kMaxNamespacesPerElement);
    state->refusalLine = std::max(ctxt->input ? ctxt->input->line : 1, 1);
    xmlStopParser(ctxt);
    return;
  }
  // The clock is read once per 64 elements.
  if (state->deadline && state->deadline->deadline && ++state->elements % 64 == 0 &&
      std::chrono::steady_clock::now() >= *state->deadline->deadline) {
    try {
      if (state->deadline->onDeadline) state->deadline->onDeadline();
      throw Exception("The time limit passed while the document was read");
    } catch (...) {
      StopForFailure(ctx, std::current_exception());
    }
    return;
  }
  if (state->startElement)
    state->startElement(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                        attributes);
}

}  // namespace

QuietMessages::QuietMessages(void* parseState)
    : structured_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext),
      generic_(xmlGenericError),
      genericContext_(xmlGenericErrorContext) {
  xmlSetStructuredErrorFunc(parseState, OnGlobalError);
  xmlSetGenericErrorFunc(nullptr, OnGenericMessage);
}

QuietMessages::~QuietMessages() {
  xmlSetStructuredErrorFunc(structuredContext_, structured_);
  xmlSetGenericErrorFunc(genericContext_, generic_);
}

void* HandlerOwner(void* ctx) noexcept {
  const ParseState* state = StateOf(ctx);
  return state ? state->owner : nullptr;
}

void StopForFailure(void* ctx, std::exception_ptr failure) noexcept {
  if (ParseState* state = StateOf(ctx); state && !state->failure) state->failure = std::move(failure);
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

DocPtr ParseUntrusted(std::string_view bytes, const xmlSAXHandler* sax, void* owner, bool keepBlanks,
                      const PushOptions* deadline) {
  static const bool ready = [] {
    xmlInitParser();
    return true;
  }();
  (void)ready;
  if (bytes.size() > static_cast<size_t>(INT_MAX))
    throw EDOMParseError(ParseErrorMessage({}, "Document is too large", 0));

  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw Exception("Out of memory");
  if (sax) *ctxt->sax = *sax;
  ctxt->sax->internalSubset = RefuseDocumentType;
  ParseState state;
  state.owner = owner;
  state.deadline = deadline;
  state.startElement = ctxt->sax->startElementNs;
  ctxt->sax->startElementNs = GuardDepth;
  ctxt->sax->serror = OnContextError;
  ctxt->vctxt.error = OnGenericMessage;
  ctxt->vctxt.warning = OnGenericMessage;
  ctxt->userData = ctxt.get();
  ctxt->_private = &state;

  DocPtr doc;
  {
    QuietMessages quiet(&state);
    // Read through callbacks rather than from memory: libxml2 then keeps only
    // the part of the input it is working on, where a memory parse copies
    // the whole document first.
    // The steps of xmlCtxtReadIO, with the dictionary's limit set once the
    // options (XML_PARSE_HUGE lifts libxml2's own) are in force.
    MemoryInput input{bytes};
    const int options = keepBlanks ? kParseOptions & ~XML_PARSE_NOBLANKS : kParseOptions;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(ReadInput, nullptr, &input, XML_CHAR_ENCODING_NONE);
    if (!buffer) throw Exception("Out of memory");
    xmlParserInputPtr stream = xmlNewIOInputStream(ctxt.get(), buffer, XML_CHAR_ENCODING_NONE);
    if (!stream) {
      xmlFreeParserInputBuffer(buffer);
      throw Exception("Out of memory");
    }
    inputPush(ctxt.get(), stream);
    xmlCtxtUseOptions(ctxt.get(), options);
    xmlDictSetLimit(ctxt->dict, kMaxNameBytes);
    const int parsed = xmlParseDocument(ctxt.get());
    if (ctxt->wellFormed) doc.reset(ctxt->myDoc);
    else if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (parsed != 0 && ctxt->errNo == XML_ERR_NO_MEMORY && state.refusalLine == 0) {
      state.refusal = NameBytesReason();
      state.refusalLine = std::max(ctxt->input ? ctxt->input->line : 1, 1);
    }
  }
  if (state.failure) std::rethrow_exception(state.failure);
  if (state.documentTypeLine > 0)
    throw EDOMParseError(ParseErrorMessage(bytes, kDocumentTypeRefused, state.documentTypeLine));
  if (state.tooDeepLine > 0)
    throw EDOMParseError(ParseErrorMessage(
        bytes, "Excessive depth in document: " + std::to_string(xmlParserMaxDepth), state.tooDeepLine));
  if (state.refusalLine > 0) throw EDOMParseError(ParseErrorMessage(bytes, state.refusal, state.refusalLine));
  if (!ctxt->wellFormed || (!sax && !doc)) {
    const xmlError* error = xmlCtxtGetLastError(ctxt.get());
    const std::string_view reason = error && error->message ? std::string_view(error->message)
                                                            : std::string_view("Document is not well formed");
    throw EDOMParseError(ParseErrorMessage(bytes, reason, error ? error->line : 0));
  }
  if (state.namespaceProblem.found)
    throw EDOMParseError(ParseErrorMessage(bytes, state.namespaceProblem.reason, state.namespaceProblem.line));
  if (sax) doc.reset();
  return doc;
}

}  // namespace tolumbra::xml::internal
