// Bad rows and the dry run's preview through the tool, as a child process
// against the sandbox: thousands of bad rows summed up in a few lines with
// every one in the --bad-rows file, and the first texts with their parts.

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "campaign_fixture.h"
#include "support/repeat_text.h"

namespace tolumbra::cli {
namespace {

using testing::Repeat;
using ::testing::Not;

// These tests run the tool as a child process on receivers files that hold bad rows and check its
// exit status, its two output streams and the file written by --bad-rows. MakeBigFile builds a
// file of 5,000 rows together with the line, kind and receiver expected for every bad one, so the
// two large tests compare the tool's counts and records with a list made apart from it.
// ReadBadRows then turns the tool's file back into a map by line. The sandbox's list of received
// messages shows whether anything was sent, and a missing journal that a start was refused.
class OperatorBadRows : public CampaignTest {
 protected:
  // Lines of `text`.
  static size_t Lines(const std::string& text) {
    // Counts line ends, so a last line without its newline would not be counted.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  struct BadRowLine {
    std::string receiver, kind, reason;
  };
  // The --bad-rows file by line, its header checked.
  std::map<int64_t, BadRowLine> ReadBadRows(const std::string& path) {
    std::map<int64_t, BadRowLine> rows;
    csv::Reader reader(path);
    csv::Record record;
    // EXPECT and not ASSERT here: a fatal assertion returns without a value, which a function
    // returning a map cannot do.
    EXPECT_TRUE(reader.Next(record));
    EXPECT_EQ(record.fields, (std::vector<std::string>{"line", "receiver", "kind", "reason"}));
    while (reader.Next(record)) {
      EXPECT_EQ(record.fields.size(), 4u);
      // The failure is already recorded; the record is passed over because the four indexes below
      // would run past its end.
      if (record.fields.size() != 4) continue;
      rows[std::stoll(record.fields[0])] = {record.fields[1], record.fields[2], record.fields[3]};
    }
    return rows;
  }

  // A start of the receivers with `message` as the common text.
  std::vector<std::string> StartWith(const std::string& message, std::vector<std::string> extra) {
    // The extra options go after the fixed ones, so a test can add flags and their values without
    // knowing what comes before them.
    std::vector<std::string> args{"start", journal_, "--receivers", receivers_, "--message",
                                  message};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::string badRows_ = (dir_ / "bad.csv").string();
};

// 2,000 rows that are not numbers, 1,000 duplicates, 600 with an empty
// field, 400 of a wrong field count, and 1,000 good rows among them.
struct BigFile {
  std::string content = "receiver,name\n";
  std::map<int64_t, std::string> kinds;  // line -> kind of every bad row
  // The receiver of every bad row exactly as the file gives it, under the same line as in kinds.
  std::map<int64_t, std::string> written;
  int64_t good = 0;
};

BigFile MakeBigFile() {
  BigFile f;
  int64_t line = 1;
  auto add = [&](const std::string& row, const std::string& receiver, const char* kind) {
    f.content += row + "\n";
    ++line;
    if (kind) {
      f.kinds[line] = kind;
      f.written[line] = receiver;
    } else {
      ++f.good;
    }
  };
  for (int i = 0; i < 1000; ++i) {
    // Good receivers use the numbers 1 to 1000. The rows with an empty or extra field start at
    // 5000 and 7000, so none of them is also a duplicate.
    const std::string good = Receiver(i + 1);
    add(good + ",Sara", good, nullptr);
    const std::string notNumber = i == 0 ? "=HYPERLINK(1)" : "0912-abc-" + std::to_string(i);
    add(notNumber + ",Sara", notNumber, "not_a_number");
    add("0912y" + std::to_string(i) + ",Sara", "0912y" + std::to_string(i), "not_a_number");
    // The same number in its international form: 09120000001 loses its zero and becomes
    // +989120000001. It is a duplicate only if numbers are compared after they are read, not as
    // text.
    add("+98" + good.substr(1) + ",Sara", "+98" + good.substr(1), "duplicate");
    // An empty name makes a row bad because the tests' text uses {name}.
    if (i < 600) add(Receiver(5000 + i) + ",", Receiver(5000 + i), "empty_field");
    if (i < 400) add(Receiver(7000 + i) + ",Sara,x", Receiver(7000 + i), "wrong_field_count");
  }
  return f;
}

TEST_F(OperatorBadRows, ThousandsOfBadRowsAreSummedUpAndTheFileHoldsThemAll) {
  const BigFile f = MakeBigFile();
  ASSERT_EQ(f.kinds.size(), 4000u);
  WriteFile(receivers_, f.content);
  // Without --skip-bad-rows the bad rows stop the start, before a journal exists.
  ChildResult r = Run(StartWith("Hi {name}", {"--bad-rows", badRows_}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(journal_));
  // A count line, three rows of each of the four kinds, where the rest are,
  // and the refusal.
  EXPECT_EQ(Lines(r.err), 1 + 4 * 3 + 2u) << r.err;
  const std::string where = "tolumbra: " + receivers_;
  EXPECT_THAT(r.err, HasSubstr(where + ": 4000 bad rows: 2000 not a number, 1000 duplicate, "
                                       "600 empty field, 400 wrong field count\n"));
  // The first three of each kind, as the import says them.
  EXPECT_THAT(r.err, HasSubstr(where + " line 3: the receiver '=HYPERLINK(1)' is not a number"));
  EXPECT_THAT(r.err, HasSubstr(where + " line 4: the receiver '0912y0' is not a number"));
  EXPECT_THAT(r.err, HasSubstr(where + " line 9: the receiver '0912-abc-1' is not a number"));
  EXPECT_THAT(r.err, Not(HasSubstr(" line 10: ")));
  EXPECT_THAT(r.err, HasSubstr(where + " line 5: the receiver +989120000001 is 09120000001 on "
                                       "line 2\n"));
  EXPECT_THAT(r.err, HasSubstr(where + " line 6: the column 'name' is empty"));
  EXPECT_THAT(r.err, HasSubstr(where + " line 7: 3 fields where the header names 2\n"));
  // 4,000 bad rows less the 4 times 3 shown leave 3,988.
  EXPECT_THAT(r.err, HasSubstr("tolumbra: ... and 3988 more: every bad row is in " + badRows_ +
                               "\n"));
  EXPECT_THAT(r.err, HasSubstr("tolumbra: 4000 bad rows in " + receivers_ + "; nothing was sent"));

  // Every bad row, once, with its receiver as written; a formula kept text.
  const auto rows = ReadBadRows(badRows_);
  // Equal sizes, together with the lookup of each expected line below, mean that no good row is in
  // the file either.
  ASSERT_EQ(rows.size(), f.kinds.size());
  for (const auto& [line, kind] : f.kinds) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(rows.contains(line));
    EXPECT_EQ(rows.at(line).kind, kind);
    const std::string& written = f.written.at(line);
    // A leading quote keeps a spreadsheet from reading the cell as a formula. The duplicates get
    // it as well, since they start with a plus: +989120000001 is written as '+989120000001.
    EXPECT_EQ(rows.at(line).receiver, written.starts_with('=') || written.starts_with('+')
                                          ? "'" + written
                                          : written);
  }
  // The reason quotes the receiver inside a sentence, so it needs no quote mark in front.
  EXPECT_EQ(rows.at(5).reason, "the receiver +989120000001 is 09120000001 on line 2");
  EXPECT_EQ(state_->ReceivedList(), "");
}

TEST_F(OperatorBadRows, TheDryRunSumsUpBadRowsInItsTextAndJson) {
  const BigFile f = MakeBigFile();
  WriteFile(receivers_, f.content);
  ChildResult r = Run(StartWith("Hi {name}", {"--dry-run", "--preview", "0"}));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(Lines(r.err), 1 + 4 * 3 + 2u) << r.err;
  // With no file named, the closing line points to the option instead of a path.
  EXPECT_THAT(r.err, HasSubstr("tolumbra: ... and 3988 more: --bad-rows FILE lists them all\n"));
  EXPECT_THAT(r.out, HasSubstr("bad       4000 (1000 duplicates)\n"));
  // The heading of the preview ends in "to send:", while the summary's own line has no colon; its
  // absence shows that --preview 0 leaves the preview out.
  EXPECT_THAT(r.out, Not(HasSubstr("to send:")));

  // The same rows are bad, but --skip-bad-rows accepts them, so the exit status is now 0.
  r = Run(StartWith("Hi {name}", {"--dry-run", "--json", "--skip-bad-rows",
                 "--bad-rows", badRows_}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["bad"], 4000);
  EXPECT_EQ(doc["to_send"], f.good);
  EXPECT_EQ(doc["bad_by_kind"], nlohmann::json::parse(R"({"not_a_number": 2000, "duplicate": 1000,
      "empty_field": 600, "wrong_field_count": 400})"));
  const auto& shown = doc["bad_rows_shown"];
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown[0], nlohmann::json::parse(R"j({"line": 3, "receiver": "=HYPERLINK(1)",
      "kind": "not_a_number", "reason": "the receiver '=HYPERLINK(1)' is not a number (digits, a leading + allowed, spaces, dashes, dots and parentheses between them)"})j"));
  EXPECT_EQ(shown[3]["line"], 5);
  EXPECT_EQ(shown[3]["kind"], "duplicate");
  EXPECT_EQ(ReadBadRows(badRows_).size(), 4000u);
  EXPECT_EQ(doc["preview"].size(), 3u);
}

TEST_F(OperatorBadRows, AFewBadRowsAreAllShownAndNoneIsNoLine) {
  WriteFile(receivers_, "receiver\n09120000001\n0912x\n");
  ChildResult r = Run(Start({"--dry-run", "--skip-bad-rows", "--bad-rows", badRows_}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The whole of the error output is compared, so a closing line about further rows would fail the
  // test when every bad row is already shown.
  EXPECT_EQ(r.err, "tolumbra: " + receivers_ + ": 1 bad row: 1 not a number\ntolumbra: " +
                       receivers_ + " line 3: the receiver '0912x' is not a number (digits, a "
                       "leading + allowed, spaces, dashes, dots and parentheses between them)\n");
  EXPECT_EQ(ReadBadRows(badRows_).size(), 1u);

  // A file without bad rows: nothing said, the file holds the header only.
  WriteFile(receivers_, "receiver\n09120000001\n");
  // The path still holds the row of the run above, so the empty map below also shows that the file
  // is written anew.
  r = Run(Start({"--bad-rows", badRows_}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("bad row")));
  EXPECT_TRUE(ReadBadRows(badRows_).empty());
}

TEST_F(OperatorBadRows, TheBadRowsFileNeverTakesTheReceiversOrTheJournal) {
  WriteFile(receivers_, "receiver\n0912x\n");
  struct Case {
    std::string file;
    std::vector<std::string> extra;
    std::string refusal;
  };
  // The second path spells the receivers file with a dot in the middle, so comparing the two names
  // as text would not catch it. The last case is refused for its --preview without --dry-run, not
  // for its file.
  const Case kCases[] = {
      {receivers_, {}, "--bad-rows names the receivers file"},
      {(dir_ / "." / "receivers.csv").string(), {}, "--bad-rows names the receivers file"},
      {journal_, {}, "--bad-rows names the journal"},
      {(dir_ / "no-such-dir" / "bad.csv").string(), {}, "no-such-dir/bad.csv: "},
      {badRows_, {"--preview", "2"}, "--preview goes with --dry-run"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = Start({"--bad-rows", c.file});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ChildResult r = Run(args);
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_THAT(r.err, HasSubstr(c.refusal));
    EXPECT_FALSE(std::filesystem::exists(journal_));
  }
  std::ifstream in(receivers_);
  // The refusals must leave the receivers file as it was, byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "receiver\n0912x\n");
}

TEST_F(OperatorBadRows, TheDryRunPreviewsTheFirstTextsWithTheirParts) {
  const std::string seen = "\xd8\xb3";  // a Persian letter: UCS-2
  struct Case {
    std::string text;
    std::string figure;
  };
  // One part holds 160 GSM or 70 UCS-2 characters, but each part of a longer text only 153 or 67.
  // So 161 leave 2 * 153 - 161 = 145, 71 leave 2 * 67 - 71 = 63, and 200 leave 3 * 67 - 200 = 1.
  // The character after the 159 letters counts as two, which gives 161.
  const Case kCases[] = {
      {Repeat("a", 152), "1 part, GSM 7-bit, 152 of 160 characters: 8 more fit in one part"},
      {Repeat("a", 160), "1 part, GSM 7-bit, 160 of 160 characters: 0 more fit in one part"},
      {Repeat("a", 161), "2 parts, GSM 7-bit, 161 characters: 145 characters to a third"},
      {Repeat("a", 159) + "\xe2\x82\xac",
       "2 parts, GSM 7-bit, 161 characters: 145 characters to a third"},
      {Repeat(seen, 70), "1 part, UCS-2, 70 of 70 characters: 0 more fit in one part"},
      {Repeat(seen, 71), "2 parts, UCS-2, 71 characters: 63 characters to a third"},
      {Repeat(seen, 200), "3 parts, UCS-2, 200 characters: 1 characters to a fourth"},
  };
  std::string file = "receiver,message\n0912x,bad\n";
  for (size_t i = 0; i < std::size(kCases); ++i)
    file += Receiver(static_cast<int>(i) + 1) + "," + kCases[i].text + "\n";
  WriteFile(receivers_, file);
  ChildResult r = Run(Start({"--dry-run", "--skip-bad-rows", "--preview", "7"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("First 7 texts to send:\n"));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT(r.out, HasSubstr("  line " + std::to_string(i + 3) + " to " +
                                 Receiver(static_cast<int>(i) + 1) + ": " + kCases[i].figure +
                                 "\n    " + kCases[i].text + "\n"));
  }

  // Three by default, the filled common text (its braces extension
  // characters of two septets each), a row's sender; the JSON too.
  WriteFile(receivers_, "receiver,name,sender\n09120000001,Sara,\n09120000002,Reza,3000\n"
                        "09120000003,Mina,\n09120000004,Ali,\n");
  r = Run(StartWith("Dear {name}\n{{ok}}", {"--dry-run"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // "Dear Sara" is 9, the newline 1 and "{ok}" 6, which makes 16 and leaves 144. The newline is
  // printed as a backslash and an n, which keeps the text on one line.
  EXPECT_THAT(r.out, HasSubstr("First 3 texts to send:\n  line 2 to 09120000001: 1 part, GSM "
                               "7-bit, 16 of 160 characters: 144 more fit in one part\n    Dear "
                               "Sara\\n{ok}\n  line 3 to 09120000002 from 3000: "));
  EXPECT_THAT(r.out, Not(HasSubstr("line 5 to")));
  r = Run(StartWith("Dear {name}", {"--dry-run", "--json", "--preview", "1"}));
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The sender is null because the row's field is empty, and the room is 160 - 9 = 151.
  EXPECT_EQ(nlohmann::json::parse(r.out)["preview"], nlohmann::json::parse(R"([{"line": 2,
      "receiver": "09120000001", "sender": null, "text": "Dear Sara", "parts": 1,
      "encoding": "gsm7", "units": 9, "room": 151}])"));
  EXPECT_EQ(state_->ReceivedList(), "");
}

}  // namespace
}  // namespace tolumbra::cli
