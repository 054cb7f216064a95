// The writer's bytes are those of libxml2's text writer, and UTF-16 text
// goes into a request in one pass: whatever the text, the bytes (or the
// refusal) must be those of writing its UTF-8 form.

#include "platform/xml_writer.h"

#include <gtest/gtest.h>
#include <libxml/xmlwriter.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/utf.h"

namespace tolumbra::xml {
namespace {

template <typename Text>
std::string Written(const Text& text) {
  try {
    Writer writer;
    writer.StartElement("a");
    writer.Text(text);
    return writer.Finish();
  } catch (const ESOAPDomConvertError& e) {
    return std::string("refused: ") + e.what();
  }
}

TEST(XmlWriterText, Utf16TextIsWrittenAsItsUtf8Form) {
  const std::u16string cases[] = {
      u"",
      u"plain text 123",
      u"<a href=\"x\">&amp;</a> 'q'",
      u"line 1\rline 2\nline 3\ttab\r\n",
      u"\u0633\u0644\u0627\u0645 \u06A9\u0631\u062F\u0627\u0631",
      u"\U0001F600 \U00010000 \U0010FFFF",
      std::u16string(1, 0xD800) + u"x" + std::u16string(1, 0xDC00),  // lone surrogates
      std::u16string(1, 0xDBFF),
      u"\uFFFD\u07FF\u0800\u0080\u007F",
      u"ok\uFFFEno",
      u"ok\uFFFF",
      std::u16string(u"a\x01" "b"),
      std::u16string(1, u'\0'),
  };
  for (const std::u16string& text : cases) EXPECT_EQ(Written(text), Written(Utf16ToUtf8(text)));

  // Random texts over the characters that matter to the conversion, the
  // escaping and the character check.
  const char16_t alphabet[] = {u'a', u'Z', u'0', u' ', u'<', u'>', u'&', u'"', u'\'', u'\r', u'\n', u'\t',
                               0x01, 0x1F, 0x7F, 0x80, 0x7FF, 0x800, 0x633, 0xFFFD, 0xFFFE, 0xFFFF,
                               0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  uint64_t state = 0x2545F4914F6CDD1Du;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>(state >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    for (size_t k = next() % 24; k > 0; --k) text += alphabet[next() % std::size(alphabet)];
    ASSERT_EQ(Written(text), Written(Utf16ToUtf8(text))) << Utf16ToUtf8(text);
  }
}

// A request's shape, as the request writer makes it: namespace declarations,
// an operation element in a namespace of the caller's, texts and an empty
// element.
struct RequestShape {
  std::string ns, text1, text2;
};

template <typename Start, typename Attr, typename Text, typename End>
void WriteShape(const RequestShape& r, Start start, Attr attribute, Text text, End end) {
  start("soap:Envelope");
  attribute("xmlns:soap", "http://schemas.xmlsoap.org/soap/envelope/");
  attribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  start("soap:Body");
  start("Op");
  attribute("xmlns", r.ns);
  start("a");
  text(r.text1);
  end();
  start("b");
  end();
  start("c");
  text(r.text2);
  end();
}

std::string OurBytes(const RequestShape& r) {
  Writer w;
  w.StartDocument();
  WriteShape(
      r, [&](const std::string& n) { w.StartElement(n); },
      [&](const std::string& n, const std::string& v) { w.Attribute(n, v); },
      [&](const std::string& t) { w.Text(t); }, [&] { w.EndElement(); });
  return w.Finish();
}

std::string TextWriterBytes(const RequestShape& r) {
  std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> buffer(xmlBufferCreate(), xmlBufferFree);
  xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer.get(), 0);
  auto x = [](const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
  xmlTextWriterStartDocument(w, nullptr, nullptr, nullptr);
  WriteShape(
      r, [&](const std::string& n) { xmlTextWriterStartElement(w, x(n)); },
      [&](const std::string& n, const std::string& v) { xmlTextWriterWriteAttribute(w, x(n), x(v)); },
      [&](const std::string& t) { xmlTextWriterWriteString(w, x(t)); }, [&] { xmlTextWriterEndElement(w); });
  xmlTextWriterEndDocument(w);
  xmlFreeTextWriter(w);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// The one known difference: the text writer puts a non-ASCII character of
// an attribute value as a hexadecimal reference (it writes none elsewhere).
std::string HexReferencesAsUtf8(const std::string& bytes) {
  static const std::regex reference("&#x([0-9A-Fa-f]+);");
  std::string out;
  auto at = bytes.cbegin();
  for (std::sregex_iterator m(bytes.begin(), bytes.end(), reference), end; m != end; ++m) {
    out.append(at, (*m)[0].first);
    AppendUtf8(out, static_cast<char32_t>(std::stoul((*m)[1].str(), nullptr, 16)));
    at = (*m)[0].second;
  }
  out.append(at, bytes.cend());
  return out;
}

// Characters XML 1.0 cannot carry: control characters other than tab, line
// feed and carriage return, and U+FFFE, U+FFFF.
bool Unwritable(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF; }

TEST(XmlWriterBytes, AreThoseOfLibxml2sTextWriter) {
  std::vector<char32_t> alphabet = {'a',   'Z',   '0',   ' ',    '<',    '>',    '&',     '"',     '\'',
                                    ';',   '#',   '\r',  '\n',   '\t',   0x7F,   0x80,    0x633,   0x7FF,
                                    0x800, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (char32_t c = 0; c < 0x20; ++c) alphabet.push_back(c);  // every control character
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>(state >> 33);
  };
  auto randomValue = [&](bool& unwritable) {
    std::string value;
    for (size_t k = next() % 12; k > 0; --k) {
      const char32_t c = alphabet[next() % alphabet.size()];
      // Now and then a refused character, so most values are compared.
      if (Unwritable(c) && next() % 8 != 0) continue;
      unwritable = unwritable || Unwritable(c);
      AppendUtf8(value, c);
    }
    return value;
  };
  int compared = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    bool unwritable = false;
    RequestShape r;
    r.ns = randomValue(unwritable);
    r.text1 = randomValue(unwritable);
    r.text2 = randomValue(unwritable);
    SCOPED_TRACE(r.ns + " | " + r.text1 + " | " + r.text2);
    if (unwritable) {
      EXPECT_THROW(OurBytes(r), ESOAPDomConvertError);
      ++refused;
      continue;
    }
    ASSERT_EQ(OurBytes(r), HexReferencesAsUtf8(TextWriterBytes(r)));
    ++compared;
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(refused, 100);
}

TEST(XmlWriterBytes, NonAsciiAttributeValuesStayUtf8) {
  RequestShape r{"http://\xD8\xAA\xF0\x9F\x98\x80.example/", "\xD8\xAA", ""};
  const std::string ours = OurBytes(r);
  EXPECT_NE(ours.find("xmlns=\"http://\xD8\xAA\xF0\x9F\x98\x80.example/\""), std::string::npos) << ours;
  EXPECT_NE(TextWriterBytes(r).find("xmlns=\"http://&#x62A;&#x1F600;.example/\""), std::string::npos);
}

}  // namespace
}  // namespace tolumbra::xml
