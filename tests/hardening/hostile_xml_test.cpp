// Hostile XML in the call's answer and in the description: external
// entities naming a local file or another host, entity bombs, deep nesting,
// broken and mislabelled encodings. Each ends in a clear error or in the
// value the reading rules give, and never reads the file or reaches the host.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardening/hardening_support.h"
#include "platform/utf.h"
#include "support/fixture_server.h"
#include "support/service_fixtures.h"

namespace tolumbra::hardening {
namespace {

using testing::Answer;
using testing::FixtureServer;
using testing::RecordedRequest;
using testing::ServiceDescription;

// Written to the local file in SetUp and then searched for in error messages and in the status
// text. Finding it there would prove that an entity had been expanded from disk.
constexpr std::string_view kMarker = "c0ffee-local-file-content";
constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// A file only this test could have read, and a host that must never be asked.
class HostileXml : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running side by side from overwriting or
  // removing each other's file.
  void SetUp() override {
    secretFile_ = (std::filesystem::temp_directory_path() /
                   ("tolumbra-hostile-" + std::to_string(::getpid()) + ".txt"))
                      .string();
    // The stream is a temporary, destroyed at the end of this statement, so the marker is flushed
    // and the file closed before the test body starts.
    std::ofstream(secretFile_) << kMarker << "\n";
  }
  void TearDown() override { std::filesystem::remove(secretFile_); }

  // The document's DOCTYPE (with its internal subset) for a case.
  std::string Doctype(std::string_view root, std::string_view kind) const {
    // Points at a fixture server that is really listening, so an attempt to fetch the entity would
    // show in its request count instead of failing unseen.
    const std::string outside = outsideHost_.Url("/entity");
    const std::string r(root);
    // Declares `e` only. Callers place `&e;` in the text, an attribute or the address, so the
    // entity is also used and not just declared.
    if (kind == "file") return "<!DOCTYPE " + r + " [<!ENTITY e SYSTEM \"file://" + secretFile_ + "\">]>";
    if (kind == "passwd") return "<!DOCTYPE " + r + " [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>";
    if (kind == "url") return "<!DOCTYPE " + r + " [<!ENTITY e SYSTEM \"" + outside + "\">]>";
    // An external subset instead of an entity: `e` is not declared here, so a parser could resolve
    // `&e;` only by fetching the outside document.
    if (kind == "dtd") return "<!DOCTYPE " + r + " SYSTEM \"" + outside + "\">";
    // `%p;` is used inside the declaration itself, so a parser that follows it would contact the
    // host before reaching the first element. `e` is declared afterwards so that the callers'
    // `&e;` still has a meaning.
    if (kind == "parameter")
      return "<!DOCTYPE " + r + " [<!ENTITY % p SYSTEM \"" + outside + "\"> %p; <!ENTITY e \"x\">]>";
    // Each level names the one below ten times: e1 is 30 characters, e2 is 300, and e10 is 3 *
    // 10^10, about 30 GB from a short declaration.
    if (kind == "laughs") {
      std::string d = "<!DOCTYPE " + r + " [<!ENTITY e0 \"lol\">";
      for (int i = 1; i <= 10; ++i) {
        d += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) d += "&e" + std::to_string(i - 1) + ";";
        d += "\">";
      }
      return d + "<!ENTITY e \"&e10;\">]>";
    }
    // The expanded text stays empty at every level, so a limit on output size alone would never
    // trip; the cost is purely the number of expansions.
    if (kind == "quiet laughs") {  // expands to nothing, 10^15 times
      std::string d = "<!DOCTYPE " + r + " [<!ENTITY e0 \"\">";
      for (int i = 1; i <= 15; ++i) {
        d += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) d += "&e" + std::to_string(i - 1) + ";";
        d += "\">";
      }
      return d + "<!ENTITY e \"&e15;\">]>";
    }
    // Doubling instead of tenfold growth: e1 is 2 characters, e2 is 4, and e40 is 2^40, over a
    // million million, although no entity holds more than two references.
    if (kind == "chain") {  // under 1 KB: each entity names the one before it twice
      std::string d = "<!DOCTYPE " + r + " [<!ENTITY e0 \"x\">";
      for (int i = 1; i <= 40; ++i)
        d += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
             std::to_string(i - 1) + ";\">";
      return d + "<!ENTITY e \"&e40;\">]>";
    }
    // Harmless by itself. It is expected to be refused like the rest, which shows that the rule
    // looks at the declaration and not at what it holds.
    if (kind == "internal") return "<!DOCTYPE " + r + " [<!ENTITY e \"internal\">]>";
    return {};
  }

  std::string secretFile_;
  // No test gives it an answer to serve; it exists to be counted, and its request count must still
  // be zero when a test ends.
  FixtureServer outsideHost_;
};

// Inserts the pieces as they are, without escaping, so entity references, markup and invalid bytes
// reach the parser unchanged. The prolog goes first because an XML declaration is legal only at
// the very start. Attributes must bring their own leading space, as in ` a="&e;"`.
std::string Credit(std::string_view prolog, std::string_view result, std::string_view statusText,
                   std::string_view resultAttributes = {}) {
  return std::string(prolog) + "<soap:Envelope xmlns:soap=\"" + std::string(kEnvelopeNs) +
         "\"><soap:Body><RemainCreditByApiKeyResponse><RemainCreditByApiKeyResult" +
         std::string(resultAttributes) + ">" + std::string(result) +
         "</RemainCreditByApiKeyResult><status>0</status><statusmessage>" + std::string(statusText) +
         "</statusmessage></RemainCreditByApiKeyResponse></soap:Body></soap:Envelope>";
}

// Opens every element before closing any, so Nested(2) gives `<n><n></n></n>`. The result is well
// formed, which leaves depth as the only thing wrong with it; at 100000 levels it is 700000 bytes.
std::string Nested(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "<n>";
  for (size_t i = 0; i < depth; ++i) s += "</n>";
  return s;
}

// The description of the wire tests with `location` as its address and a
// documentation element holding `documentation`, which no lookup reads.
std::string Description(std::string_view prolog, std::string_view location, std::string_view documentation) {
  // Whatever precedes the root element is cut off so that the caller's prolog can stand first.
  // Both searched strings must occur in the service description: without the first, the whole text
  // would be erased, and without the second, insert would throw.
  std::string d = ServiceDescription(location);
  d.erase(0, d.find("<wsdl:definitions"));
  d.insert(d.find("<wsdl:binding "), "<wsdl:documentation>" + std::string(documentation) + "</wsdl:documentation>");
  return std::string(prolog) + d;
}

// An empty messageStart fits any message, so such cases rest on the kind and on the parse message
// check.
struct Expected {
  std::string kind;
  std::string messageStart;  // the message begins with this
};

// A malformed document: the parse message, reason and line.
bool IsParseMessage(const std::string& message) { return message.find("\r\nLine: ") != std::string::npos; }

// Each name must match a branch of Doctype. An unknown one yields an empty declaration, and the
// case would then miss its expected refusal.
const char* const kDoctypeKinds[] = {"file",   "passwd",       "url",   "dtd",     "parameter",
                                     "laughs", "quiet laughs", "chain", "internal"};
constexpr std::string_view kRefused = "Document type declaration not allowed\r\nLine: 1\r\n";

// The description served here is sound and only the answer to the POST is hostile, so the expected
// error is the parser's own, without the load error's wrapping.
TEST_F(HostileXml, AnswersNeverReadAFileNorReachAHost) {
  struct Case {
    std::string name, body;
    Expected expected;
    std::u16string statusText;  // when the call returns
  };
  std::vector<Case> cases;
  // A message carries no document type declaration: whatever the declaration
  // holds, the answer is refused before any of it is read.
  for (const char* kind : kDoctypeKinds) {
    // Each kind is tried twice because XML has separate rules for references in element text and
    // in attribute values.
    const std::string doctype = Doctype("soap:Envelope", kind);
    cases.push_back({std::string(kind) + " in text", Credit(doctype, "12", "&e;"),
                     {"EDOMParseError", std::string(kRefused)}, u""});
    cases.push_back({std::string(kind) + " in an attribute", Credit(doctype, "12", "OK", " a=\"&e;\""),
                     {"EDOMParseError", std::string(kRefused)}, u""});
  }
  // The header element carries no mustUnderstand in the text; only the declaration would supply it
  // as a default. The refusal must come before that default can take effect.
  cases.push_back({"defaulted mustUnderstand",
                   "<!DOCTYPE soap:Envelope [<!ATTLIST h mustUnderstand CDATA '1'>]><soap:Envelope xmlns:soap=\"" +
                       std::string(kEnvelopeNs) + "\"><soap:Header><h/></soap:Header><soap:Body/></soap:Envelope>",
                   {"EDOMParseError", std::string(kRefused)}, u""});
  cases.push_back({"100000 nested elements", Credit("", "12", Nested(100000)), {"EDOMParseError", ""}, u""});
  // C3 opens a two-byte sequence, but 28 is a plain parenthesis and no continuation byte, and FF
  // never occurs in UTF-8.
  cases.push_back({"invalid utf-8", Credit("", "12", "\xC3\x28\xFF"), {"EDOMParseError", ""}, u""});
  // The mark promises 16-bit little-endian units, so the ASCII bytes `<s` (3C 73) would be read as
  // the single unit 733C and no tag is found.
  cases.push_back({"utf-16 bom on utf-8", "\xFF\xFE" + Credit("", "12", "OK"), {"EDOMParseError", ""}, u""});
  cases.push_back({"utf-16be bom on utf-8", "\xFE\xFF" + Credit("", "12", "OK"), {"EDOMParseError", ""}, u""});
  cases.push_back({"declared utf-16, written utf-8",
                   Credit("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "12", "OK"), {"EDOMParseError", ""}, u""});

  // One server serves all cases in turn. Each case queues exactly the two answers it uses,
  // description first, so that none is left over for the next case.
  FixtureServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue(Answer::Xml(ServiceDescription(server.Url("/soap/v1.asmx"))));
    server.Enqueue(Answer::Xml(c.body));
    auto proxy = DescriptionProxy(server.Url("/soap/v1.asmx?wsdl"), 2000);
    std::u16string statusText;
    int64_t credit = 0;
    const Outcome outcome = CallCredit(*proxy, u"key", &credit, &statusText);

    EXPECT_EQ(outcome.kind, c.expected.kind) << outcome.message;
    // Searching backwards from position 0 can match only at the start, so this is a test for
    // "begins with".
    EXPECT_EQ(outcome.message.rfind(c.expected.messageStart, 0), 0u) << outcome.message;
    if (outcome.kind == "EDOMParseError") {
      EXPECT_TRUE(IsParseMessage(outcome.message)) << outcome.message;
    }
    if (outcome.kind == "none") {
      EXPECT_EQ(credit, 12);
      EXPECT_EQ(statusText, c.statusText);
    }
    // A refusal could still leak by quoting expanded text in its message, so messages are searched
    // too. `root:` is how the first line of /etc/passwd usually starts.
    EXPECT_EQ(outcome.message.find(kMarker), std::string::npos);
    EXPECT_EQ(outcome.message.find("root:"), std::string::npos);
    EXPECT_EQ(Utf16ToUtf8(statusText).find(kMarker), std::string::npos);
    EXPECT_EQ(Utf16ToUtf8(statusText).find("root:"), std::string::npos);
  }
  EXPECT_EQ(outsideHost_.RequestCount(), 0u);
}

TEST_F(HostileXml, DescriptionsNeverReadAFileNorReachAHost) {
  FixtureServer server;
  // The endpoint works and the handler answers a POST with a valid credit, so a hostile
  // description that was accepted would end in "none" and fail the kind check.
  const std::string endpoint = server.Url("/soap/v1.asmx");
  const std::string location = server.Url("/soap/v1.asmx?wsdl");
  const std::string loadError = "Unable to load WSDL File/Location: " + location + ".  Error [";
  struct Case {
    std::string name, body;
    Expected expected;
  };
  std::vector<Case> cases;
  for (const char* kind : kDoctypeKinds) {
    const std::string doctype = Doctype("wsdl:definitions", kind);
    cases.push_back({std::string(kind) + " in the address", Description(doctype, "&e;", ""),
                     {"Exception", loadError + std::string(kRefused)}});
    cases.push_back({std::string(kind) + " in text", Description(doctype, endpoint, "&e;"),
                     {"Exception", loadError + std::string(kRefused)}});
  }
  cases.push_back({"100000 nested elements", Description("", endpoint, Nested(100000)), {"Exception", loadError}});
  cases.push_back({"invalid utf-8", Description("", endpoint, "\xC3\x28\xFF"), {"Exception", loadError}});
  cases.push_back({"utf-16 bom on utf-8", "\xFF\xFE" + Description("", endpoint, ""), {"Exception", loadError}});
  cases.push_back({"declared utf-16, written utf-8",
                   Description("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", endpoint, ""), {"Exception", loadError}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced for each case before its proxy exists. Answering by method serves the hostile
    // description however often it is fetched.
    server.SetHandler([&](const RecordedRequest& r) {
      if (r.Method() == "GET") return Answer::Xml(c.body);
      return Answer::Xml(testing::ResponseEnvelope("RemainCreditByApiKey", "7", 0, "OK"));
    });
    auto proxy = DescriptionProxy(location, 2000);
    const Outcome outcome = CallCredit(*proxy);

    EXPECT_EQ(outcome.kind, c.expected.kind) << outcome.message;
    EXPECT_EQ(outcome.message.rfind(c.expected.messageStart, 0), 0u) << outcome.message;
    // The declaration cases already pin reason and line through kRefused; the others expect only
    // the load error's start and need this check.
    if (c.expected.messageStart == loadError) {
      EXPECT_TRUE(IsParseMessage(outcome.message)) << outcome.message;
    }
    EXPECT_EQ(outcome.message.find(kMarker), std::string::npos);
    EXPECT_EQ(outcome.message.find("root:"), std::string::npos);
  }
  EXPECT_EQ(outsideHost_.RequestCount(), 0u);
}

// What the process writes to its standard error while one of these lives.
class StandardErrorCapture final {
 public:
  // Works on descriptor 2 itself, so it also catches what C libraries write. The duplicate keeps
  // the real standard error reachable, and the flush sends earlier text there first. The file is
  // named by process id alone, so only one capture may live at a time.
  StandardErrorCapture() : saved_(::dup(2)) {
    std::fflush(stderr);
    file_ = std::filesystem::temp_directory_path() / ("tolumbra-stderr-" + std::to_string(::getpid()) + ".txt");
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Restores even when Written was never called, so a test that leaves early does not keep
  // standard error redirected.
  ~StandardErrorCapture() {
    Restore();
    std::filesystem::remove(file_);
  }
  // A copy would hold the same saved descriptor and close it a second time.
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // Ends the capture before reading, so the file is complete. Later output goes to the real
  // standard error, and a second call returns the same text.
  std::string Written() {
    Restore();
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  // May run twice, from Written and from the destructor; -1 marks the work as done. The flush must
  // come before dup2, or buffered text would miss the file.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_;
  std::filesystem::path file_;
};

// A byte the declared code page cannot decode ends in the parse message,
// and libxml2's own complaints never reach standard error.
TEST_F(HostileXml, UndecodableBytesEndInTheParseErrorAndNothingOnStandardError) {
  // In Shift_JIS, 81 starts a two-byte character, but 7F is not a valid second byte, so the cases'
  // `81 7F` cannot be decoded.
  const std::string prolog = "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?>";
  FixtureServer server;
  const std::string location = server.Url("/soap/v1.asmx?wsdl");
  const std::string loadError = "Unable to load WSDL File/Location: " + location + ".  Error [";
  struct Case {
    std::string name, description, answer;
    Expected expected;
  };
  const Case cases[] = {
      {"answer", ServiceDescription(server.Url("/soap/v1.asmx")), Credit(prolog, "12", "ok\x81\x7F"),
       {"EDOMParseError", ""}},
      {"description", Description(prolog, server.Url("/soap/v1.asmx"), "ok\x81\x7F"),
       testing::ResponseEnvelope("RemainCreditByApiKey", "7", 0, "OK"), {"Exception", loadError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetHandler([&](const RecordedRequest& r) {
      return Answer::Xml(r.Method() == "GET" ? c.description : c.answer);
    });
    auto proxy = DescriptionProxy(location, 2000);
    // Starts after the proxy is built, so only output from the call itself is judged.
    StandardErrorCapture capture;
    const Outcome outcome = CallCredit(*proxy);
    EXPECT_EQ(capture.Written(), "");
    EXPECT_EQ(outcome.kind, c.expected.kind) << outcome.message;
    EXPECT_EQ(outcome.message.rfind(c.expected.messageStart, 0), 0u) << outcome.message;
    EXPECT_TRUE(IsParseMessage(outcome.message)) << outcome.message;
  }
}

}  // namespace
}  // namespace tolumbra::hardening
