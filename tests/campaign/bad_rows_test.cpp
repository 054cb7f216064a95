// Bad rows as data and the dry run's preview, in-process: the kind the
// import gives each bad row, the tally that sums thousands of them up, and
// the parts and room of the first texts to send.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "campaign/bad_rows.h"
#include "campaign/estimate.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "support/repeat_text.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

using testing::Repeat;
using ::testing::HasSubstr;

// Runs the import's dry run over CSV text given in the test. Each Write replaces the same r.csv,
// so one test can read several files in turn, but only the latest exists.
class BadRowsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    const std::string path = (temp_.Path() / "r.csv").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the dry run opens it. Binary mode keeps the test's bytes and line ends as
    // written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  // A dry run of `content` with `message` as the common text.
  ImportResult Read(const std::string& content, std::vector<BadRow>& bad,
                    ImportOptions options = {}, const std::string& message = "hello") {
    CampaignSettings settings;
    settings.message = message;
    // Only a text with fields, such as "Dear {name}", is handed over as a template; a plain
    // "hello" travels in the settings alone.
    if (!message.empty() && MessageTemplate(message).HasFields())
      options.messageTemplate.emplace(message);
    // Bad rows are appended and the vector is never cleared here, so a caller that counts them
    // passes an empty one.
    return DryRun(Write(content), settings, options, [&](const BadRow& b) { bad.push_back(b); });
  }

  testing::TempDir temp_;
};

// Puts one faulty row at a time under the same header and checks that exactly one bad row comes
// back, with its kind, the receiver as written and a telling part of the message.
TEST_F(BadRowsTest, EachPlaceARowIsBadGivesItsKindBesideItsMessage) {
  struct Case {
    std::string row;  // after the header receiver,message,sender,name
    BadRowKind kind;
    std::string written;  // the receiver as the row writes it
    std::string reason;   // a part of the message
    std::string common = "hello";
    int64_t maxLength = 100;
  };
  const std::string longNumber(41, '1');
  // The cell and the common text work together: the kNoText case empties both, while the
  // kEmptyField case needs the common "hi {name}" to make the empty name matter. The last two
  // cases lower the limit to 10, which "hello there" and the sender "12345678901" each pass by one
  // character.
  const Case kCases[] = {
      {"09120000001,hi,x", BadRowKind::kFieldCount, "09120000001", "3 fields where the header names 4"},
      {" ,hi,,", BadRowKind::kEmptyReceiver, "", "the receiver is empty"},
      {longNumber + ",hi,,", BadRowKind::kReceiverTooLong, longNumber, "41 characters long"},
      {"=1+2,hi,,", BadRowKind::kNotANumber, "=1+2", "the receiver '=1+2' is not a number"},
      {"12,hi,,", BadRowKind::kNotPossible, "12", "is not a possible number: too short"},
      {"0912,hi,,", BadRowKind::kNotValid, "0912", "is not a valid number"},
      {"02112345678,hi,,", BadRowKind::kNotMobile, "02112345678", "is a fixed-line number"},
      {"09120000001,,,", BadRowKind::kEmptyField, "09120000001", "the column 'name' is empty",
       "hi {name}"},
      {"09120000001,,,", BadRowKind::kNoText, "09120000001", "no message text", ""},
      {"09120000001,a\xff,,", BadRowKind::kInvalidUtf8, "09120000001",
       "the message cannot be sent: invalid UTF-8"},
      {"09120000001,a\x01,,", BadRowKind::kNotXmlCharacter, "09120000001",
       "the message cannot be sent: control character U+0001"},
      {"09120000001,hi,\x02,", BadRowKind::kNotXmlCharacter, "09120000001",
       "the sender cannot be sent"},
      {"09120000001,hello there,,", BadRowKind::kTooLong, "09120000001",
       "the message is 11 characters long", "hello", 10},
      {"09120000001,hi,12345678901,", BadRowKind::kTooLong, "09120000001",
       "the sender is 11 characters long", "hello", 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row);
    std::vector<BadRow> bad;
    ImportOptions options;
    options.maxLength = c.maxLength;
    Read("receiver,message,sender,name\n" + c.row + "\n", bad, options, c.common);
    // Fatal, because the checks below index bad[0].
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].kind, c.kind) << BadRowKindName(bad[0].kind);
    EXPECT_EQ(bad[0].receiver, c.written);
    EXPECT_THAT(bad[0].reason, HasSubstr(c.reason));
    EXPECT_EQ(bad[0].line, 2);
    EXPECT_FALSE(bad[0].duplicate);
  }

  // A duplicate says so both ways; an excluded row is no bad row.
  std::vector<BadRow> bad;
  // Both rows write the same number, once in national and once in spaced international form, so
  // duplicates must be found on the normalized number. The bad row keeps its own spelling, and the
  // reason points to the first row's spelling and line.
  Read("receiver\n09120000001\n+98 912 000 0001\n", bad);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].kind, BadRowKind::kDuplicate);
  EXPECT_TRUE(bad[0].duplicate);
  EXPECT_EQ(bad[0].receiver, "+98 912 000 0001");
  EXPECT_EQ(bad[0].reason, "the receiver +98 912 000 0001 is 09120000001 on line 2");
}

// Checks the tally against counts kept independently while the file is built. The loop makes 500
// turns of an 11-row pattern: 6 non-numbers, 3 duplicates, 1 row with an extra field and 1 good
// row, so 3,000, 1,500, 500 and 500 rows in all.
TEST_F(BadRowsTest, TheTallyCountsEveryRowByKindAndKeepsTheFirstOfEach) {
  // 3,000 rows that are not numbers, 1,500 duplicates, 600 of a wrong field
  // count and 400 good ones, interleaved.
  std::string file = "receiver,message\n09120000001,hi\n";
  struct Expected {
    int64_t count = 0;
    std::vector<int64_t> firstLines;
  } notNumber, duplicate, fieldCount;
  auto note = [](Expected& e, int64_t line) {
    ++e.count;
    // Three lines per kind match what a default tally keeps, hence the 9 kept rows expected below
    // for three kinds.
    if (e.firstLines.size() < 3) e.firstLines.push_back(line);
  };
  int64_t line = 2;
  for (int i = 0; i < 5500; ++i) {
    ++line;
    if (i % 11 < 6) {
      file += "0912x" + std::to_string(i) + ",hi\n";
      note(notNumber, line);
    } else if (i % 11 < 9) {
      file += "+989120000001,hi\n";
      note(duplicate, line);
    } else if (i % 11 == 9 && fieldCount.count < 600) {
      // The receiver is the same in all these rows, yet they must count as a wrong field count and
      // not as duplicates.
      file += "09120000002,hi,extra\n";
      note(fieldCount, line);
    } else {
      file += "0913" + std::to_string(1000000 + i) + ",hi\n";
    }
  }
  std::vector<BadRow> bad;
  const ImportResult result = Read(file, bad);
  BadRowTally tally;
  for (const BadRow& b : bad) tally.Add(b);

  EXPECT_EQ(tally.Total(), result.bad);
  EXPECT_EQ(tally.Total(), notNumber.count + duplicate.count + fieldCount.count);
  EXPECT_EQ(tally.Kept(), 9);
  const auto groups = tally.Groups();
  ASSERT_EQ(groups.size(), 3u);
  // Groups come with the largest count first: 3,000, then 1,500, then 500.
  const std::pair<BadRowKind, const Expected*> order[] = {
      {BadRowKind::kNotANumber, &notNumber},
      {BadRowKind::kDuplicate, &duplicate},
      {BadRowKind::kFieldCount, &fieldCount}};
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(BadRowKindName(order[i].first));
    EXPECT_EQ(groups[i].kind, order[i].first);
    EXPECT_EQ(groups[i].count, order[i].second->count);
    std::vector<int64_t> lines;
    for (const BadRow& b : groups[i].first) lines.push_back(b.line);
    EXPECT_EQ(lines, order[i].second->firstLines);
  }
  EXPECT_EQ(result.duplicates, duplicate.count);

  // A tie goes by the first line of each kind; none kept when none are
  // asked for.
  BadRowTally none(0);
  none.Add({7, "r", false, BadRowKind::kEmptyReceiver, ""});
  none.Add({5, "r", true, BadRowKind::kDuplicate, "x"});
  none.Add({9, "r", false, BadRowKind::kEmptyReceiver, ""});
  none.Add({6, "r", true, BadRowKind::kDuplicate, "x"});
  ASSERT_EQ(none.Groups().size(), 2u);
  EXPECT_EQ(none.Groups()[0].kind, BadRowKind::kDuplicate);
  EXPECT_EQ(none.Groups()[0].count, 2);
  EXPECT_TRUE(none.Groups()[0].first.empty());
  EXPECT_EQ(none.Kept(), 0);
}

// Checks part counts on both sides of each limit. GSM text fits 160 septets in a single part or
// 153 in each of several; UCS-2 fits 70 units or 67.
TEST_F(BadRowsTest, ThePreviewGivesPartsAndRoomAtThePartBoundaries) {
  const std::string seen = "\xd8\xb3";           // a Persian letter: UCS-2
  const std::string euro = "\xe2\x82\xac";       // an extension character: two septets
  const std::string emoji = "\xf0\x9f\x98\x80";  // two UTF-16 units, never split
  // Units are septets for GSM text and UTF-16 units otherwise; room is what is left in the last
  // part. For 161 letters that is 2 * 153 - 161 = 145. An emoji after 66 letters would cross unit
  // 67, so it moves to the second part, which then holds 5 units and has room for 62.
  struct Case {
    std::string text;
    int64_t parts, units;
    bool gsm;
    int64_t room;
  };
  const Case kCases[] = {
      {"", 1, 0, true, 160},
      {Repeat("a", 159), 1, 159, true, 1},
      {Repeat("a", 160), 1, 160, true, 0},
      {Repeat("a", 161), 2, 161, true, 145},
      {Repeat("a", 158) + euro, 1, 160, true, 0},
      {Repeat("a", 159) + euro, 2, 161, true, 145},
      // The escape and its character stay in one part: the first part ends
      // at 152 septets.
      {Repeat("a", 152) + euro + Repeat("a", 8), 2, 162, true, 143},
      {Repeat("a", 306), 2, 306, true, 0},
      {Repeat("a", 307), 3, 307, true, 152},
      {Repeat(seen, 69), 1, 69, false, 1},
      {Repeat(seen, 70), 1, 70, false, 0},
      {Repeat(seen, 71), 2, 71, false, 63},
      {"a" + Repeat(seen, 69), 1, 70, false, 0},
      {Repeat(seen, 66) + emoji + Repeat(seen, 3), 2, 71, false, 62},
  };
  std::string file = "receiver,message\n";
  // Each row gets its own number, since a duplicate would drop out of the preview and shift the
  // rows after it.
  for (size_t i = 0; i < std::size(kCases); ++i)
    file += "0912" + std::to_string(1000000 + i) + ",\"" + kCases[i].text + "\"\n";
  std::vector<BadRow> bad;
  ImportOptions options;
  options.previewRows = std::size(kCases);
  const ImportResult result = Read(file, bad, options, "common");
  ASSERT_EQ(result.preview.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const PreviewRow& row = result.preview[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(row.line, static_cast<int64_t>(i) + 2);
    // An empty cell is no text of the row's own: the common one goes.
    EXPECT_EQ(row.text, c.text.empty() ? "common" : c.text);
    // The row carries "common" here, so the figures listed for an empty text do not apply to it.
    if (c.text.empty()) continue;
    EXPECT_EQ(row.parts.parts, c.parts);
    EXPECT_EQ(row.parts.units, c.units);
    EXPECT_EQ(row.parts.gsm, c.gsm);
    EXPECT_EQ(row.room, c.room);
  }
}

TEST_F(BadRowsTest, ThePreviewHoldsTheFirstRowsToSendTheirFieldsFilled) {
  std::vector<BadRow> bad;
  ImportOptions options;
  options.previewRows = 2;
  const ImportResult result = Read(
      "receiver,name,sender\n0912x,Bad,\n09120000001,Sara,\n09120000001,Dup,\n"
      "+98 912 000 0002,Reza,3000\n09120000003,Mina,\n",
      bad, options, "Dear {name}");
  EXPECT_EQ(bad.size(), 2u);
  ASSERT_EQ(result.preview.size(), 2u);
  EXPECT_EQ(result.preview[0].line, 3);
  EXPECT_EQ(result.preview[0].receiver, "09120000001");
  EXPECT_EQ(result.preview[0].text, "Dear Sara");
  // An empty sender cell counts as no sender at all, not as an empty name.
  EXPECT_EQ(result.preview[0].sender, std::nullopt);
  // "Dear Sara" takes 9 septets of 160; the room is measured on the filled text, not on the
  // template.
  EXPECT_EQ(result.preview[0].room, 151);
  EXPECT_EQ(result.preview[1].line, 5);
  // The preview shows the number without its spaces, whereas a bad row keeps the receiver as
  // written.
  EXPECT_EQ(result.preview[1].receiver, "+989120000002");
  EXPECT_EQ(result.preview[1].text, "Dear Reza");
  EXPECT_EQ(result.preview[1].sender, "3000");

  // None unless asked for.
  EXPECT_TRUE(Read("receiver\n09120000001\n", bad).preview.empty());
}

}  // namespace
}  // namespace tolumbra::campaign
