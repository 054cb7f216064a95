// UTF-16 text goes into a request in one pass; whatever the text, the bytes
// (or the refusal) must be those of writing its UTF-8 form.

#include "platform/xml_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace
}  // namespace tolumbra::xml
