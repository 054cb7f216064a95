/*
 * Reads phone numbers as people type them, for a given region, and checks the E.164 form or the
 * reason for refusal. The possible rule asks little more than a fitting length, while the default
 * rule also wants a valid number of a type that can be mobile. A length limit applies before
 * either rule. An unknown region already fails when the reader is built, so Read works with a
 * known one. The last test shares one const reader among threads.
 */
#include "platform/phone_number.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/exception.h"

namespace tolumbra::phone {
namespace {

TEST(NumberReader, SpellingsOfOneNumberGiveOneE164FormAndFaultsTheLibrarysWords) {
  struct Case {
    const char* region;
    std::string text;
    std::string normalized;  // empty: refused
    std::string reason;
  };
  // The region supplies what the text leaves out: under IR, 09120000001 loses its leading 0 and
  // gains +98. In "0098" the international prefix 00 is taken off and just the country code 98 is
  // left, which has a reason of its own.
  const Case kCases[] = {
      // One Iranian mobile number, written four ways.
      {"IR", "09120000001", "+989120000001", ""},
      {"IR", "+989120000001", "+989120000001", ""},
      {"IR", "00989120000001", "+989120000001", ""},
      {"IR", "9120000001", "+989120000001", ""},
      {"IR", " +98 912 000 0001 ", "+989120000001", ""},
      {"ir", "0912-000-0001", "+989120000001", ""},
      // A number with its country code reads the same in any region.
      {"DE", "+989120000001", "+989120000001", ""},
      {"DE", "030 123456", "+4930123456", ""},
      {"IR", "", "", "not a number"},
      {"IR", "hello", "", "not a number"},
      {"IR", "+", "", "not a number"},
      {"IR", "+999 1234567", "", "invalid country code"},
      {"IR", "0098", "", "too short after the international prefix"},
      {"IR", "1", "", "not a number"},
      {"IR", "+49 1", "", "too short"},
      {"IR", std::string(40, '9'), "", "too long"},
      // Parsed, but no number of the country has that length.
      {"IR", "12", "", "too short"},
      {"IR", "091200000", "", "invalid length"},
      {"IR", "0912000000112", "", "too long"},
      // A length only local numbers have is possible to the library.
      {"DE", "+49 123", "+49123", ""},
  };
  for (const Case& c : kCases) {
    const ReadResult r = NumberReader(c.region).Read(c.text, NumberRule::kPossible);
    // An empty reason marks a row that must be accepted, so the three checks together also require
    // that a refusal leaves normalized empty.
    EXPECT_EQ(r.ok, c.reason.empty()) << c.region << " " << c.text;
    EXPECT_EQ(r.normalized, c.normalized) << c.region << " " << c.text;
    EXPECT_EQ(r.reason, c.reason) << c.region << " " << c.text;
  }
}

TEST(NumberReader, ByDefaultOnlyValidNumbersOfMobileTypesAreRead) {
  using Fault = ReadResult::Fault;
  // The fault names the step that refused the number: not possible, then not valid, then not
  // mobile. For the last, the reason is the type that was found, such as "fixed-line" or
  // "toll-free".
  struct Case {
    const char* region;
    std::string text;
    std::string normalized;  // empty: refused
    Fault fault;
    std::string reason;
  };
  const Case kCases[] = {
      {"IR", "09121234567", "+989121234567", Fault::kNone, ""},
      {"IR", "+98 912 123 4567", "+989121234567", Fault::kNone, ""},
      {"IR", "0912-123-4567", "+989121234567", Fault::kNone, ""},
      {"IR", "(0912) 123 4567", "+989121234567", Fault::kNone, ""},
      {"IR", "0912.123.4567", "+989121234567", Fault::kNone, ""},
      {"DE", "0151 23456789", "+4915123456789", Fault::kNone, ""},
      // Where the plan cannot tell mobile from fixed-line numbers.
      {"US", "(201) 555-0123", "+12015550123", Fault::kNone, ""},
      // Truncated mobile numbers the possible rule lets through.
      {"IR", "0912", "", Fault::kNotValid, "not valid"},
      {"IR", "09121", "", Fault::kNotValid, "not valid"},
      {"IR", "0912000000", "", Fault::kNotValid, "not valid"},
      {"DE", "+4931000", "", Fault::kNotValid, "not valid"},
      // Valid, but no phone that takes a text.
      {"IR", "02112345678", "", Fault::kNotMobile, "fixed-line"},
      {"DE", "030 123456", "", Fault::kNotMobile, "fixed-line"},
      {"DE", "0800 1234567", "", Fault::kNotMobile, "toll-free"},
      // Not possible at all: as under the possible rule.
      {"IR", "12", "", Fault::kNotPossible, "too short"},
      {"IR", "hello", "", Fault::kNotPossible, "not a number"},
  };
  for (const Case& c : kCases) {
    // No rule is passed, so this also fixes which rule is the default.
    const ReadResult r = NumberReader(c.region).Read(c.text);
    EXPECT_EQ(r.ok, c.fault == Fault::kNone) << c.region << " " << c.text;
    EXPECT_EQ(r.fault, c.fault) << c.region << " " << c.text;
    EXPECT_EQ(r.normalized, c.normalized) << c.region << " " << c.text;
    EXPECT_EQ(r.reason, c.reason) << c.region << " " << c.text;
  }
  // The possible rule keeps reading what is possible.
  EXPECT_TRUE(NumberReader("IR").Read("0912", NumberRule::kPossible).ok);
}

TEST(NumberReader, ATextLongerThanANumberIsRefusedUnparsed) {
  const NumberReader reader;
  struct Case {
    std::string text;
    bool ok;
  };
  // The number with its punctuation has 18 characters, so 22 blanks bring it to exactly 40, which
  // still reads, and 23 bring it to 41. Blanks and dashes count although they carry no digits.
  const Case kCases[] = {
      {"+98 (912) 123-4567" + std::string(22, ' '), true},  // 40 characters
      {"+98 (912) 123-4567" + std::string(23, ' '), false},
      {std::string(41, '9'), false},
      {std::string(100000, '9'), false},
      {"0912" + std::string(100000, '-') + "1234567", false},
  };
  for (const Case& c : kCases)
    for (const NumberRule rule : {NumberRule::kValidMobile, NumberRule::kPossible}) {
      const ReadResult r = reader.Read(c.text, rule);
      // Reports the length and not the text, which runs to 100000 characters in some rows.
      EXPECT_EQ(r.ok, c.ok) << c.text.size();
      if (!c.ok) {
        EXPECT_EQ(r.fault, ReadResult::Fault::kNotPossible);
        EXPECT_EQ(r.reason, "longer than 40 characters");
      }
    }
  // Characters, not bytes: 21 Persian digits are 42 bytes of UTF-8.
  std::string persian;
  for (int i = 0; i < 21; ++i) persian += "۹";  // EXTENDED ARABIC-INDIC DIGIT NINE
  // The reason shows which check refused the text. "too long" comes from parsing the 21 digits; a
  // limit counted in bytes would have stopped 42 bytes with "longer than 40 characters".
  EXPECT_EQ(reader.Read(persian).reason, "too long");
}

TEST(NumberReader, UnknownRegionsAreRefused) {
  EXPECT_TRUE(IsKnownRegion("IR"));
  EXPECT_TRUE(IsKnownRegion("de"));
  // Besides unassigned pairs of letters, this covers the empty text, a three-letter code, a
  // numeric one and a single letter.
  for (const char* region : {"", "ZZ", "XY", "IRN", "001", "I"}) {
    EXPECT_FALSE(IsKnownRegion(region)) << region;
    EXPECT_THROW(NumberReader{region}, Exception) << region;
  }
  try {
    NumberReader reader("XY");
    ADD_FAILURE() << "XY accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown region code 'XY'");
  }
}

TEST(NumberReader, OneReaderServesSeveralThreadsAtOnce) {
  // Built without a region, yet half the texts below have no country code and must come out with
  // +98, so the default region has to be Iran.
  const NumberReader reader;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; reader and wrong are taken by reference
    // and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Gives each of the 16000 reads its own seven digits, from 1000000 to 1015999, so a result
        // that strays from one thread to another is noticed. For t = 3 and i = 5 the text is
        // 09121006005 and the result +989121006005.
        const std::string digits = std::to_string(1000000 + (t * 2000 + i) % 9000000);
        const ReadResult r = reader.Read((i % 2 ? "0912" : "+98912") + digits);
        if (!r.ok || r.normalized != "+98912" + digits) ++wrong;
        // A refusal between successful reads would show up state carried over from one call to the
        // next.
        if (reader.Read("12").ok) ++wrong;
      }
    });
  }
  // Joins before the count is read, so it is final.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tolumbra::phone
