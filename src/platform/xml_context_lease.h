#pragma once

// One kept libxml2 parser context per thread and use, lent to one parse at a
// time: a fresh context and its empty name dictionary cost a good part of
// parsing a small answer. Internal to the platform layer.

#include <libxml/dict.h>
#include <libxml/parser.h>

#include <memory>

#include "platform/exception.h"

namespace tolumbra::xml {

struct ParserContextFree {
  void operator()(xmlParserCtxtPtr ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

// Names interned by earlier parses stay in the context's dictionary; past
// this many the context is replaced, so no input can grow it without bound.
inline constexpr int kMaxKeptNames = 20000;

// `Use` keeps the contexts of different uses apart (their SAX handlers
// differ). A parse started while the kept one is lent gets a fresh context.
template <typename Use>
class ContextLease final {
 public:
  ContextLease() {
    static const bool ready = [] {
      xmlInitParser();
      return true;
    }();
    (void)ready;
    if (kept_ && !inUse_) {
      owned_ = false;
      inUse_ = true;
      ctxt_ = kept_.get();
    } else {
      fresh_.reset(xmlNewParserCtxt());
      ctxt_ = fresh_.get();
    }
    if (!ctxt_) throw Exception("Out of memory");
  }
  ~ContextLease() {
    if (!owned_) {
      inUse_ = false;
      if (ctxt_->dict && xmlDictSize(ctxt_->dict) > kMaxKeptNames) {
        kept_.reset();
        return;
      }
      Release(ctxt_);
    } else if (!kept_ && !inUse_) {
      Release(fresh_.get());
      kept_ = std::move(fresh_);
    }
  }
  ContextLease(const ContextLease&) = delete;
  ContextLease& operator=(const ContextLease&) = delete;
  xmlParserCtxtPtr Get() const noexcept { return ctxt_; }

 private:
  // A kept context holds nothing of the parse: its input (a copy of the
  // whole document) goes now, not at the next parse.
  static void Release(xmlParserCtxtPtr ctxt) noexcept {
    ctxt->_private = nullptr;
    xmlCtxtReset(ctxt);
  }

  static inline thread_local ParserContextPtr kept_;
  static inline thread_local bool inUse_ = false;
  ParserContextPtr fresh_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  bool owned_ = true;
};

}  // namespace tolumbra::xml
