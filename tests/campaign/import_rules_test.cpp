// The import's rules for what a receivers file holds, in-process on a
// journal: which numbers are sent and as what, blanks in texts, the header
// and its separator, and a file that changes while it is read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "campaign/exclusion.h"
#include "campaign/import.h"
#include "campaign/journal.h"
#include "platform/exception.h"
#include "scratch_import.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

using ::testing::HasSubstr;

class ImportRules : public ::testing::Test {
 protected:
  // The stream is a temporary, closed at the end of its statement, so the file is complete when
  // the path is returned. Binary mode keeps line ends as the test wrote them.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (temp_.Path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  using Imported = ScratchImport;

  // The file imported with bad rows kept, onto a fresh journal.
  Imported Import(const std::string& content, ImportOptions options = {},
                  const std::string& message = "hello") {
    // The name is the same each time, so an import replaces the file of the one before, and a test
    // can tell beforehand which path a message will hold.
    const std::string path = Write("r.csv", content);
    return ImportOntoScratch(path, std::move(options), message);
  }

  // The message of the import's failure, or "" when it ends.
  std::string Failure(const std::string& content, ImportOptions options = {}) {
    // Other exception types pass through and fail the test, so an empty result does mean that the
    // import ended.
    try {
      Import(content, std::move(options));
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  testing::TempDir temp_;
};

// Each case is a file of one row on a journal of its own, so numbers repeated among the cases are
// not taken for duplicates.
TEST_F(ImportRules, ValidMobileNumbersAreSentAsTheirDigitsAndOthersAreBadRows) {
  struct Case {
    std::string written;
    std::string sent;    // the receiver sent to; empty: a bad row
    std::string reason;  // a part of the bad row's reason
    // The same number may appear under both rules: 0912000000 is a bad row by default and is sent
    // with this set, while 12 stays bad either way.
    bool anyNumber = false;
  };
  // Punctuation is dropped but the form is kept: "+98 912 123 4567" goes out as +989121234567, not
  // as 09121234567. A plus counts at the front alone, so "98+9121234567" is no number.
  const Case kCases[] = {
      {"09121234567", "09121234567", ""},
      {"+98 912 123 4567", "+989121234567", ""},
      {"0912-123-4567", "09121234567", ""},
      {"(0912) 123 4567", "09121234567", ""},
      {"0912.123.4567", "09121234567", ""},
      {"  +98 (912) 765-4321\t", "+989127654321", ""},
      // Truncated mobile numbers: possible to the library, yet no phone's.
      {"0912", "", "the receiver 0912 is not a valid number (--allow-any-number"},
      {"0912000000", "", "the receiver 0912000000 is not a valid number"},
      {"09121", "", "is not a valid number"},
      {"02112345678", "",
       "the receiver 02112345678 is a fixed-line number, which cannot take an SMS"},
      {"12", "", "the receiver 12 is not a possible number: too short"},
      // The looser rule sends them, as written.
      {"0912000000", "0912000000", "", true},
      {"0912-000-000", "0912000000", "", true},
      {"02112345678", "02112345678", "", true},
      {"12", "", "is not a possible number: too short", true},
      // Nothing but digits, a leading + and punctuation.
      {"0912_123_4567", "", "the receiver '0912_123_4567' is not a number"},
      {"0912/123/4567", "", "is not a number"},
      {"+-", "", "is not a number"},
      {"()", "", "is not a number"},
      {"98+9121234567", "", "is not a number"},
      {"0912 123 4567 ext 1", "", "is not a number"},
  };
  for (const Case& c : kCases) {
    ImportOptions options;
    options.allowAnyNumber = c.anyNumber;
    const Imported got = Import("receiver\n" + c.written + "\n", options);
    ASSERT_EQ(got.rows.size(), 1u) << c.written;
    const RowReport& row = got.rows.at(2);
    if (c.sent.empty()) {
      // A bad row is kept in the journal as skipped, and its reason is told as well.
      EXPECT_EQ(row.state, "skipped") << c.written;
      EXPECT_THAT(got.bad.at(2), HasSubstr(c.reason)) << c.written;
    } else {
      EXPECT_EQ(row.state, "pending") << c.written << ": " << row.reason;
      EXPECT_EQ(row.receiver, c.sent) << c.written;
    }
  }
}

TEST_F(ImportRules, SpellingsWithPunctuationAreOneReceiverAndMatchTheOptOutList) {
  const phone::NumberReader reader;
  ExclusionList exclude;
  // The list has no header. Its spellings differ from the file's on purpose: one is written with
  // +98 here and with 0 there, the other the other way round.
  exclude.Add(Write("out.txt", "+98 (912) 000-0003\n0912.000.0004\n"), reader);
  ImportOptions options;
  // The options hold a pointer, so the list must live until the import is over.
  options.exclude = &exclude;
  const Imported got = Import(
      "receiver\n0912 000 0001\n+98-912-000-0001\n09120000003\n+989120000004\n", options);
  EXPECT_EQ(got.rows.at(2).receiver, "09120000001");
  EXPECT_EQ(got.rows.at(2).state, "pending");
  // The repeat is told with its own spelling, but with the digits and the line of the receiver it
  // repeats.
  EXPECT_EQ(got.bad.at(3), "the receiver +98-912-000-0001 is 09120000001 on line 2");
  EXPECT_EQ(got.rows.at(4).state, "excluded");
  EXPECT_EQ(got.rows.at(5).state, "excluded");
  // An excluded row still keeps its number in the form its own line gave it, not the list's.
  EXPECT_EQ(got.rows.at(5).receiver, "+989120000004");
}

TEST_F(ImportRules, AReceiverLongerThanANumberIsABadRowThatDoesNotRepeatIt) {
  // 3 characters, 22 blanks and 15 more make 40, the longest that is still read.
  const std::string longest = "+98" + std::string(22, ' ') + " (912) 123-4567";  // 40
  // The second number is 5 + 40 = 45 characters long. The length is that of the cell as written,
  // with its punctuation.
  const Imported got = Import("receiver\n" + std::string(100000, '9') + "\n" + "0912-" +
                              std::string(40, '0') + "\n" + longest + "\n");
  EXPECT_EQ(got.bad.at(2),
            "the receiver is 100000 characters long, longer than a phone number is written (40)");
  EXPECT_EQ(got.bad.at(3),
            "the receiver is 45 characters long, longer than a phone number is written (40)");
  // 40 characters reach the library, which reads the punctuation.
  EXPECT_EQ(got.rows.at(4).state, "pending") << got.rows.at(4).reason;
  EXPECT_EQ(got.rows.at(4).receiver, "+989121234567");

  // An opt-out list's line too, and its message does not hold it either.
  const phone::NumberReader reader;
  ExclusionList exclude;
  try {
    exclude.Add(Write("out.txt", "09120000001\n" + std::string(100000, '9') + "\n"), reader);
    ADD_FAILURE() << "a 100000-digit line listed";
  } catch (const Exception& e) {
    EXPECT_THAT(std::string(e.what()),
                HasSubstr("line 2: the line is not a possible number: longer than 40 characters"));
    // The bound shows that the 100,000 digits are not repeated in the message.
    EXPECT_LT(std::string(e.what()).size(), 200u);
  }
}

TEST_F(ImportRules, BlanksStayInTextsAndTemplateValuesButNotAroundNumbers) {
  // The blanks stand inside and outside quotes, and in all three columns, because they are treated
  // by column: dropped around a number, kept in a text.
  const Imported own = Import(
      "receiver,message,sender\n"
      "  09120000001 ,  indented text\t, 10004346 \n"
      "09120000002,\"  quoted  \",\n"
      "09120000003,   ,\n");
  EXPECT_EQ(own.rows.at(2).receiver, "09120000001");
  EXPECT_EQ(own.rows.at(2).text, "  indented text\t");
  EXPECT_EQ(own.rows.at(3).text, "  quoted  ");
  // A cell of blanks is no text of the row's own: the common one goes.
  EXPECT_EQ(own.rows.at(4).text, "hello");
  // The message after the check is evaluated when the check fails, so the map's first entry is
  // read when there is a bad row to show.
  EXPECT_EQ(own.result.bad, 0) << own.bad.begin()->second;

  // The header " name " is written with blanks and still serves {name}, so column names are
  // trimmed although the values under them are not.
  const Imported filled = Import(
      "receiver, name ,code\n"
      "09120000001,  Mina  ,7\n"
      "09120000002,  ,8\n",
      {}, "Dear {name}: {code}");
  // The blank after "Dear" and the two of the value make three.
  EXPECT_EQ(filled.rows.at(2).text, "Dear   Mina  : 7");
  // Here a cell of blanks makes a bad row: a template value has no common text to fall back on,
  // unlike the message column above.
  EXPECT_THAT(filled.bad.at(3), HasSubstr("the column 'name' is empty"));
}

// Distinct names of three letters or digits: 62^3 = 238,328 of them fit
// in a record of 1 MiB.
std::string ColumnName(size_t i) {
  // The 62 signs serve as the digits of a number in base 62, which makes the names distinct for i
  // below 62^3.
  constexpr std::string_view kSigns =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // 3844 is 62 x 62. For i = 500 the digits are 0, 500 / 62 = 8 and 500 % 62 = 4, which gives
  // "084".
  return {kSigns[i / 3844 % 62], kSigns[i / 62 % 62], kSigns[i % 62]};
}

TEST_F(ImportRules, AHeaderIsCheckedInLinearTimeAndBoundedInColumns) {
  // The header of `columns` distinct names, `last` after them, and a row.
  auto header = [](size_t columns, const std::string& last = "") {
    std::string line = "receiver";
    // Starts at 1 because "receiver" is the first column, so the line has exactly the number of
    // columns asked for.
    for (size_t i = 1; i < columns; ++i) line += "," + ColumnName(i);
    const size_t fields = columns + (last.empty() ? 0 : 1);
    // The row gets as many fields as the header, all but the first empty, so that the header is
    // the one thing an import can object to. The added name brings its own comma.
    return line + last + "\n09120000001" + std::string(fields - 1, ',') + "\n";
  };
  // Exactly 1024 columns are allowed; one more is refused below.
  EXPECT_EQ(Failure(header(1024)), "");
  const std::string r = (temp_.Path() / "r.csv").string();
  EXPECT_EQ(Failure(header(1025)),
            r + ": line 1: the header row has 1025 columns, more than the limit of 1024");
  // The line takes 8 + 238,327 x 4 = 953,316 bytes, below 1 MiB, so it is the count of columns
  // that is refused and not the length of the record.
  EXPECT_EQ(Failure(header(62 * 62 * 62)),
            r + ": line 1: the header row has 238328 columns, more than the limit of 1024");
  // 1001 columns are within the limit, so the repeated name is what stops the import.
  EXPECT_EQ(Failure(header(1000, "," + ColumnName(500))),
            r + ": line 1: column '" + ColumnName(500) + "' named twice");
  // "RECEIVER" repeats "receiver", so case does not count for that name. The generated names hold
  // both "00A" and "00a", which passed as two columns above.
  EXPECT_EQ(Failure(header(3, ",RECEIVER")), r + ": line 1: column 'RECEIVER' named twice");
  // Reading the columns without an import keeps to the same limit.
  EXPECT_THROW(HeaderColumns(Write("h.csv", header(1025)), ','), Exception);
  EXPECT_EQ(HeaderColumns(Write("h.csv", header(1024)), ',').size(), 1024u);
}

TEST_F(ImportRules, AHeaderTwoSeparatorsReadWithAReceiverIsRefusedUntilOneIsNamed) {
  struct Case {
    std::string header;
    char separator;  // what is found; 0: refused
  };
  // A header is refused when two separators each cut out a column named receiver. In the second
  // case the comma and the tab do, while the semicolon gives "receiver,x" and
  // "receiver\treceiver", neither of which is that name. A header that no separator settles, such
  // as "number", falls back to the comma.
  const Case kCases[] = {
      {"receiver;note,receiver", 0},
      {"receiver,x;receiver\treceiver", 0},
      {"receiver;message", ';'},
      {"receiver,message;x", ','},
      {"receiver\tname,", '\t'},
      {"receiver", ','},
      {"number", ','},
  };
  for (const Case& c : kCases) {
    const std::string path = Write("h.csv", c.header + "\n09120000001\n");
    // A separator of 0 marks the headers that must be refused; the others end here.
    if (c.separator) {
      EXPECT_EQ(DetectSeparator(path), c.separator) << c.header;
      continue;
    }
    try {
      DetectSeparator(path);
      ADD_FAILURE() << c.header << " read one way";
    } catch (const Exception& e) {
      EXPECT_THAT(std::string(e.what()), HasSubstr(path + ": line 1: the header row names a "
                                                          "'receiver' column with "))
          << c.header;
      EXPECT_THAT(std::string(e.what()), HasSubstr("; --separator says which is meant"));
    }
  }
  const std::string path = Write("h.csv", "receiver;note,receiver\n09120000001;+4931000,x\n");
  try {
    DetectSeparator(path);
    ADD_FAILURE() << "read one way";
  } catch (const Exception& e) {
    // The message shows both readings, with the columns parted by " | ", so that the user can see
    // which is meant.
    EXPECT_EQ(std::string(e.what()),
              path + ": line 1: the header row names a 'receiver' column with ',' (receiver;note "
                     "| receiver) and with ';' (receiver | note,receiver); --separator says which "
                     "is meant");
  }
  // The import refuses it as well, unless the separator is named.
  EXPECT_THAT(Failure("receiver;note,receiver\n09120000001;+4931000,x\n"),
              HasSubstr("--separator says which is meant"));
  // Naming the separator settles the question: the row is then 09120000001 and "+4931000,x".
  ImportOptions semicolons;
  semicolons.separator = ';';
  const Imported got = Import("receiver;note,receiver\n09120000001;+4931000,x\n", semicolons);
  EXPECT_EQ(got.rows.at(2).receiver, "09120000001");
  // An opt-out list so written is refused too: it cannot be told which.
  ExclusionList exclude;
  // The path is still that of h.csv; the imports above wrote to r.csv.
  EXPECT_THROW(exclude.Add(path, phone::NumberReader()), Exception);
}

TEST_F(ImportRules, AFileThatChangesWhileItIsReadStopsTheImportWithNothingKept) {
  struct Case {
    const char* name;
    // Called in the middle of the import, with the path being read.
    std::function<void(const std::string& path)> change;
  };
  const Case kCases[] = {
      {"appended", [](const std::string& path) {
         // Adds a piece of a line without its end, as a writer halfway through would leave it.
         std::ofstream(path, std::ios::binary | std::ios::app) << "+4931000";
       }},
      {"rewritten at its size", [](const std::string& path) {
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         // Offset 9 is the first number, after "receiver" and its line end. Eleven digits replace
         // eleven, so the size cannot give the change away.
         file.seekp(9);
         file << "09120000009";
         // Closed before the time is read and set, as a later flush would overwrite the time with
         // the system's own.
         file.close();
         // A second may pass between two writes in the file system's times.
         const auto when = std::filesystem::last_write_time(path);
         std::filesystem::last_write_time(path, when + std::chrono::seconds(1));
       }},
      {"replaced", [this](const std::string& path) {
         // Made in the same directory, so the rename stays within one file system and puts another
         // file under the path in one step.
         const std::string other = Write("other.csv", "receiver\n09120000005\n");
         std::filesystem::rename(other, path);
       }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  for (const Case& c : kCases) {
    // The bad row's report comes while the file is read.
    const std::string path = Write("r.csv", "receiver\n09120000001\nbad\n09120000002\n");
    CampaignSettings settings;
    settings.message = "hello";
    Journal journal = Journal::CreateScratch(settings, Target{});
    ImportOptions options;
    // With bad rows kept, the line "bad" does not itself stop the import, which leaves the change
    // as the one reason to fail.
    options.keepBadRows = true;
    try {
      // The file has one bad row, so the change is made once, from within the import.
      ImportReceivers(journal, path, options, [&](const BadRow&) { c.change(path); });
      ADD_FAILURE() << c.name << ": imported";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                path + " changed while it was read (is another program writing it?); nothing "
                       "was sent: start again once the file is complete")
          << c.name;
    }
    // The rows read before the change was noticed must not stay in the journal either.
    int rows = 0;
    journal.ForEachRow([&](const RowReport&) { ++rows; });
    EXPECT_EQ(rows, 0) << c.name;
  }
  // Unchanged, the same file imports.
  EXPECT_EQ(Failure("receiver\n09120000001\nbad\n09120000002\n"), "");
}

TEST_F(ImportRules, ProgressTellsRowsAndBytesReadAtABoundedRateAndOnceAtTheEnd) {
  std::string content = "receiver\n";
  for (int i = 0; i < 50'000; ++i) content += "0912" + std::to_string(1'000'000 + i) + "\n";
  // A bad row at the end counts among the rows read: 50,000 + 1.
  content += "bad\n";
  std::vector<ImportProgress> told;
  ImportOptions options;
  options.progress = [&](const ImportProgress& p) { told.push_back(p); };
  // The time includes writing the file, which can only make the bound at the end looser.
  const auto began = std::chrono::steady_clock::now();
  const Imported imported = Import(content, options);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(imported.result.rows, 50'001);
  ASSERT_FALSE(told.empty());
  // The last one is the whole file, however fast it was read.
  EXPECT_EQ(told.back().rows, 50'001);
  EXPECT_EQ(told.back().fileBytes, content.size());
  EXPECT_EQ(told.back().bytesRead, content.size());
  // Between reports neither count may fall, and the file's size is the same in all of them.
  for (size_t i = 1; i < told.size(); ++i) {
    EXPECT_LE(told[i - 1].rows, told[i].rows);
    EXPECT_LE(told[i - 1].bytesRead, told[i].bytesRead);
    EXPECT_EQ(told[i].fileBytes, content.size());
  }
  // No more often than the interval, whatever the file's length.
  EXPECT_LE(static_cast<int64_t>(told.size()), took / kImportProgressInterval + 2);
}

}  // namespace
}  // namespace tolumbra::campaign
