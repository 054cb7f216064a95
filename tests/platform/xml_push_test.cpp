/*
 * Feeds documents to the push parser in pieces of several sizes and checks that the events, the
 * error messages and the deadline handling do not depend on where the bytes are cut. A handler
 * writes the events into one string, and a helper feeds the pieces, finishes the parse and joins
 * neighbouring text. The tests then compare that string or the exception that came out.
 */
#include "platform/xml_push.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace tolumbra::xml {
namespace {

// Writes every event as a short line.
class Trace final : public PushHandler {
 public:
  // Names are written without their prefix, so xml:space shows up as space. Text and CDATA get
  // different brackets, which lets a case tell the two apart.
  void StartElement(const PushElement& e) override {
    out += "<" + std::string(e.LocalName());
    for (int i = 0; i < e.AttributeCount(); ++i)
      out += " " + std::string(e.AttributeName(i)) + "=" + std::string(e.AttributeValue(i));
    out += ">";
  }
  void EndElement() override { out += "</>"; }
  void Text(std::string_view t) override { out += "[" + std::string(t) + "]"; }
  void CData(std::string_view t) override { out += "{" + std::string(t) + "}"; }
  void Comment(std::string_view t) override { out += "!" + std::string(t) + "!"; }
  void ProcessingInstruction(std::string_view t, std::string_view) override { out += "?" + std::string(t) + "?"; }
  std::string out;
};

// Adjacent text pieces as one, as a tree holds them.
std::string Joined(std::string trace) {
  // Removing the seam turns [a][b] into [ab]. Where the parser splits a text depends on the pieces
  // fed, so traces are only comparable after this. A text that itself held the two seam characters
  // would be altered too, so cases must not contain them.
  for (size_t at; (at = trace.find("][")) != std::string::npos;) trace.erase(at, 2);
  for (size_t at; (at = trace.find("}{")) != std::string::npos;) trace.erase(at, 2);
  return trace;
}

std::string Parse(std::string_view document, size_t piece, PushOptions options = {}) {
  Trace trace;
  PushParser parser(trace, std::move(options));
  // The piece size must not be zero, or the loop would never advance. substr shortens the last
  // piece to what is left.
  for (size_t at = 0; at < document.size(); at += piece) parser.Feed(document.substr(at, piece));
  // An element left open can only be known once the input has ended, so Finish has to follow the
  // last piece.
  parser.Finish();
  return Joined(trace.out);
}

TEST(PushParser, ReportsWhatATreeWouldHoldHoweverTheBytesArrive) {
  struct Case {
    const char* document;
    const char* trace;
  };
  // Blanks between elements are dropped unless something makes them content. In the &#32; case the
  // reference counts as text, so the two blanks before it and the two after it stay, giving five.
  const Case cases[] = {
      {"<a>\n  <b>x</b>\n  <c/>\n</a>", "<a><b>[x]</><c></></>"},
      {"<a>   </a>", "<a>[   ]</>"},                        // blanks alone are the content
      {"<a>x<b/>  </a>", "<a>[x]<b></>[  ]</>"},             // the first child is text
      {"<a><b/>  &#32;  <c/></a>", "<a><b></>[     ]<c></></>"},  // a reference is text
      {"<a xml:space=\"preserve\"><b/>  <c/></a>", "<a space=preserve><b></>[  ]<c></></>"},
      {"<a><!--n-->  <?p d?><![CDATA[ c ]]></a>", "<a>!n!?p?{ c }</>"},
      {"<a k=\"&lt;&amp;\">&#x41;&gt;</a>", "<a k=<&>[A>]</>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", "<a>[\xC3\xA9]</>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // The first size exceeds each document, so it arrives whole; sizes 1 and 3 cut through tags,
    // references and the CDATA markers.
    EXPECT_EQ(Parse(c.document, 1 << 20), c.trace);
    EXPECT_EQ(Parse(c.document, 1), c.trace);
    EXPECT_EQ(Parse(c.document, 3), c.trace);
  }
}

TEST(PushParser, RefusalsQuoteTheirLineAsItArrivesAfterThem) {
  // One attribute more than the limit of 256. The names differ, x0 to x256, so a duplicate
  // attribute cannot be the reason for the refusal.
  std::string many = "<a";
  for (int i = 0; i < 257; ++i) many += " x" + std::to_string(i) + "=\"1\"";
  many += "/>";
  struct Case {
    std::string document;
    std::string message;
  };
  // The quoted source line ends after 40 characters, even when the bytes come one at a time and
  // the error is found before all 40 have arrived.
  const Case cases[] = {
      {"<!DOCTYPE a [<!ENTITY e \"0123456789\">]><a>&e;</a>",
       "Document type declaration not allowed\r\nLine: 1\r\n<!DOCTYPE a [<!ENTITY e \"0123456789\">]><"},
      {"<a>\n<b>\n</a>", "Opening and ending tag mismatch: b line 2 and a\r\nLine: 3\r\n</a>"},
      {many, "Element a has more than 256 attributes\r\nLine: 1\r\n<a x0=\"1\" x1=\"1\" x2=\"1\" x3=\"1\" x4=\"1\" x5"},
      {"<a><b>", "Premature end of data in tag b line 1\r\nLine: 1\r\n<a><b>"},
      {" x", "Start tag expected, '<' not found\r\nLine: 1\r\n x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.substr(0, 60));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      try {
        Parse(c.document, piece);
        ADD_FAILURE() << "parsed";
      } catch (const EDOMParseError& e) {
        EXPECT_EQ(std::string(e.what()), c.message) << "pieces of " << piece;
      }
    }
  }
}

TEST(PushParser, StopsWithTheCallersErrorOnceTheDeadlineHasPassed) {
  std::string document = "<a>";
  for (int i = 0; i < 10000; ++i) document += "<b/>";
  document += "</a>";
  PushOptions options;
  // A deadline already in the past makes the outcome independent of the machine's speed. The parse
  // ends with whatever onDeadline throws, here EAbort.
  options.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  options.onDeadline = [] { throw EAbort(); };
  EXPECT_THROW(Parse(document, 100, options), EAbort);

  // The same callback stays set, so a call to it before the hour is over would fail the test.
  options.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_NO_THROW(Parse(document, 100, options));
}

}  // namespace
}  // namespace tolumbra::xml
