#include "platform/xml_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <random>

#include "platform/exception.h"
#include "platform/utf.h"
#include "platform/xml_document.h"
#include "platform/xml_writer.h"

namespace tolumbra::xml {
namespace {

struct Case {
  std::string text;
  std::optional<std::string> problem;
};

const Case kCases[] = {
    {"", std::nullopt},
    {"Hello\tworld\r\n", std::nullopt},
    {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 <&>\"'", std::nullopt},  // Persian and markup
    {"\xEF\xBF\xBD \xEF\xBF\xBC", std::nullopt},                   // U+FFFD, U+FFFC
    {"\xED\x9F\xBF \xEE\x80\x80", std::nullopt},                   // U+D7FF, U+E000
    {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", std::nullopt},           // U+1F600, U+10FFFF
    {"\xEF\xB7\x90", std::nullopt},  // U+FDD0: a non-character XML still allows
    {std::string("nul\0", 4), "control character U+0000 at character 4"},
    {"ab\x1B[31m", "control character U+001B at character 3"},
    {"\x7F\xC2\x80 \x0B", "control character U+000B at character 4"},  // DEL and C1 are allowed
    {"x\xEF\xBF\xBE", "non-character U+FFFE at character 2"},
    {"\xD8\xB3\xEF\xBF\xBF", "non-character U+FFFF at character 2"},
    {"a\xED\xA0\x80z", "surrogate U+D800 at character 2"},
    {"\xED\xBF\xBF", "surrogate U+DFFF at character 1"},
    {"\xD8\xB3\xD8", "invalid UTF-8 at byte 3"},        // cut short at the end
    {"abc\x80", "invalid UTF-8 at byte 4"},              // a stray continuation byte
    {"\xC0\xAF", "invalid UTF-8 at byte 1"},             // overlong
    {"\xE0\x80\xAF", "invalid UTF-8 at byte 1"},         // overlong
    {"\xF4\x90\x80\x80", "invalid UTF-8 at byte 1"},     // past U+10FFFF
    {"\xF8\x88\x80\x80\x80", "invalid UTF-8 at byte 1"},
    {"ok\xE2\x82", "invalid UTF-8 at byte 3"},
    {"\xFF", "invalid UTF-8 at byte 1"},
};

TEST(XmlText, NamesTheFirstFaultAndWhereItIs) {
  for (const Case& c : kCases) EXPECT_EQ(XmlTextProblem(c.text), c.problem) << c.text;
}

// The writer and the check share their rule: what passes the check is
// written (as UTF-8 and as the UTF-16 the text becomes), and what fails it
// is refused by the writer before it writes anything.
TEST(XmlText, TheWriterWritesExactlyWhatPassesTheCheck) {
  for (const Case& c : kCases) {
    for (const bool wide : {false, true}) {
      Writer writer;
      writer.StartElement("a");
      if (!c.problem) {
        if (wide)
          writer.Text(Utf8ToUtf16(c.text));
        else
          writer.Text(c.text);
        EXPECT_NE(writer.Finish().find("<a>"), std::string::npos) << c.text;
        continue;
      }
      if (wide) {
        // Invalid UTF-8 becomes U+FFFD on the way to wide text, which XML
        // carries; only characters reach the wide writer's check.
        const std::u16string utf16 = Utf8ToUtf16(c.text);
        if (c.problem->starts_with("invalid") || c.problem->starts_with("surrogate")) {
          EXPECT_NO_THROW(writer.Text(utf16)) << c.text;
          continue;
        }
        EXPECT_THROW(writer.Text(utf16), ESOAPDomConvertError) << c.text;
      } else {
        EXPECT_THROW(writer.Text(c.text), ESOAPDomConvertError) << c.text;
        EXPECT_THROW(CheckXmlText(c.text), ESOAPDomConvertError) << c.text;
      }
      EXPECT_EQ(writer.Finish(), "<a/>\n") << c.text;
    }
  }
  try {
    CheckXmlText("ab\xC3");
    ADD_FAILURE() << "invalid UTF-8 written";
  } catch (const ESOAPDomConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid UTF-8 at byte 3 cannot be written in XML");
  }
}

// Random texts made mostly of the bytes that matter (controls, lead and
// continuation bytes, the bytes of U+FFFE and of surrogates): what passes
// the check is written, and libxml2 reads the very text back; what fails it
// is refused by the writer.
TEST(XmlText, WhatPassesTheCheckReadsBackThroughLibxml2) {
  static constexpr unsigned char kBytes[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, ' ', 'a', '<', '&', 0x7F,
                                             0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xBE, 0xF0,
                                             0xF4, 0x8F, 0x90, 0xA0, 0xF5, 0xFF};
  std::mt19937 random(20270102);
  int passed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 12, '\0');
    for (char& c : text) c = static_cast<char>(kBytes[random() % std::size(kBytes)]);
    const bool fine = !XmlTextProblem(text);
    Writer writer;
    writer.StartDocument();
    writer.StartElement("a");
    try {
      writer.Text(text);
      ASSERT_TRUE(fine) << "written: " << ::testing::PrintToString(text);
    } catch (const ESOAPDomConvertError&) {
      ASSERT_FALSE(fine) << "refused: " << ::testing::PrintToString(text);
      continue;
    }
    ++passed;
    const Document doc = Document::Parse(writer.Finish());
    // The reader drops text made of blanks alone.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    ASSERT_EQ(doc.Root().NodeText(), text) << ::testing::PrintToString(text);
  }
  EXPECT_GT(passed, 1000);
}

}  // namespace
}  // namespace tolumbra::xml
