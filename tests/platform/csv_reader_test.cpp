/*
 * Writes CSV texts to temporary files, reads them back record by record and checks the fields, the
 * line numbers and the failure messages. ReadAll does this for content given as a string, and
 * Failure wraps it to turn an exception into its message. The tests of a sparse file and of a
 * folder drive a Reader themselves, since they need a path of their own. Messages begin with a
 * path that changes from run to run, so the shared tables compare only the part after it.
 */
#include "platform/csv_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/csv_writer.h"
#include "platform/exception.h"
#include "support/temp_dir.h"

namespace tolumbra::csv {
namespace {

// Holds content in a file for as long as the object lives and removes the file afterwards. The
// process id keeps test processes running side by side apart, and the counter keeps files within
// one process apart.
class CsvFile {
 public:
  explicit CsvFile(const std::string& content) {
    path_ =
        (std::filesystem::temp_directory_path() /
         ("tolumbra-csv-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".csv"))
            .string();
    // Binary mode keeps "\r\n" and "\n" as the test wrote them. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before a reader opens the path.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~CsvFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

std::vector<Record> ReadAll(const std::string& content, size_t maxRecordBytes = size_t{1} << 20,
                            char separator = ',') {
  // Declared before the reader so that it is destroyed after it: the file is removed once the
  // reader is gone, also when Next throws and the exception passes on to the caller.
  CsvFile file(content);
  Reader reader(file.Path(), maxRecordBytes, separator);
  std::vector<Record> records;
  Record r;
  while (reader.Next(r)) records.push_back(r);
  return records;
}

TEST(CsvReader, ReadsQuotedFieldsAndGivesEachRecordTheLineItEndsOn) {
  const auto records = ReadAll(
      "receiver,message\r\n"
      "0912,\"hello, world\"\r\n"
      "\r\n"
      "0935,\"two\nlines and \"\"quotes\"\"\"\n"
      "0936,last without line break");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"receiver", "message"}));
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"0912", "hello, world"}));
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[2].fields, (std::vector<std::string>{"0935", "two\nlines and \"quotes\""}));
  EXPECT_EQ(records[2].line, 5);  // after a blank line, across a line break
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"0936", "last without line break"}));
  EXPECT_EQ(records[3].line, 6);
}

TEST(CsvReader, FieldsKeepTheirBlanksAndBlankLinesAreNoRecords) {
  struct Case {
    std::string content;
    std::vector<std::vector<std::string>> records;
  };
  const Case kCases[] = {
      {"0912,  indented text\n", {{"0912", "  indented text"}}},
      {"  0912  ,\tx\t\r\n", {{"  0912  ", "\tx\t"}}},
      {"a,  \n", {{"a", "  "}}},
      {"a,\"  quoted  \"\n", {{"a", "  quoted  "}}},
      {"a\n   \n\t\n\r\n  b\n", {{"a"}, {"  b"}}},
      {"a\n  ", {{"a"}}},  // blanks after the last line break
      {"a\n  b", {{"a"}, {"  b"}}},
  };
  for (const Case& c : kCases) {
    std::vector<std::vector<std::string>> got;
    for (const Record& r : ReadAll(c.content)) got.push_back(r.fields);
    EXPECT_EQ(got, c.records) << c.content;
  }
  // A blank inside a field's line starting a piece of the file is kept too.
  std::string content = "receiver,message\n";
  while (content.size() < (size_t{64} << 10) - 3) content += "0912,x\n";
  // Cuts the content to exactly 65533 bytes, as the loop has overshot to 65537. The line break
  // then lies at offset 65533 and the three blanks at 65534 to 65536, so the last blank is the
  // first byte after the 64 KiB mark and the field spans it.
  content.resize((size_t{64} << 10) - 3, 'x');
  content += "\n   Mina\n";
  const auto records = ReadAll(content);
  EXPECT_EQ(records.back().fields, (std::vector<std::string>{"   Mina"}));
}

TEST(CsvReader, AByteOrderMarkAtTheStartIsNotData) {
  const auto records = ReadAll("\xEF\xBB\xBFreceiver\r\n\xEF\xBB\xBF\r\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"receiver"}));
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"\xEF\xBB\xBF"}));  // elsewhere it is
}

TEST(CsvReader, MalformedFilesFailNamingTheLine) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const Case kCases[] = {
      {"receiver\n0912\n\"open quote never closed\n", "line 3: a quoted field is not closed"},
      {"receiver\n09\"12\n", "line 2:"},
      // Nothing may stand around a quoted field's quotes.
      {"receiver,message\n0912, \"hi\"\n", "line 2:"},
      {"receiver,message\n0912,\"hi\" \n", "line 2:"},
  };
  for (const auto& c : kCases) {
    try {
      ReadAll(c.content);
      // Does not leave the loop, so the remaining rows are still tried after one that wrongly
      // reads.
      ADD_FAILURE() << "read: " << c.content;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Reader("/nonexistent/receivers.csv"), Exception);
}

// The message of the failure reading `content`, or "" when it reads.
std::string Failure(const std::string& content, size_t maxRecordBytes = size_t{1} << 20) {
  // The records are dropped; an empty result stands for success, which works because the failures
  // expected here all have a message.
  try {
    ReadAll(content, maxRecordBytes);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(CsvReader, ARecordLongerThanTheLimitFailsNamingTheLineItStartsOn) {
  struct Case {
    std::string content;
    std::string failure;  // after "PATH: "; empty: reads
  };
  // The limit counts the record's bytes in the file, quotes and separators
  // included, its line break and blank lines before it not.
  const Case kCases[] = {
      {"0123456789\n", ""},
      {"0123456789", ""},
      {"0123456789\r\n\r\n\n  \n0123456789\r\n", ""},
      {"\"0123\",567\n", ""},
      {"012345678\"\n", "line 1: error parsing data while strict checking enabled"},
      {"0123456789A\n", "line 1: record longer than 10 bytes"},
      {"0123456789A", "line 1: record longer than 10 bytes"},
      {"abc\n\n\"01\n3456\n89\"\n", "line 3: record longer than 10 bytes"},
      {"abc\n\"0123456789\nstill open", "line 2: record longer than 10 bytes"},
      {"abc\n\"01", "line 2: a quoted field is not closed"},
  };
  for (const Case& c : kCases) {
    const std::string failure = Failure(c.content, 10);
    if (c.failure.empty()) {
      EXPECT_EQ(failure, "") << c.content;
    } else {
      EXPECT_TRUE(failure.ends_with(": " + c.failure)) << c.content << " -> " << failure;
    }
  }

  // A field of 2 MiB, at the default limit of 1 MiB.
  const std::string failure = Failure("receiver,message\n0912,short\n0913,\"" +
                                      std::string(size_t{2} << 20, 'x') + "\"\n0914,after\n");
  // Only the start of the message is printed, so that a message carrying the field would not flood
  // the log.
  EXPECT_TRUE(failure.ends_with(": line 3: record longer than 1048576 bytes")) << failure.substr(0, 200);
  // A record of exactly 1 MiB still reads: the limit itself is allowed.
  EXPECT_EQ(Failure("receiver\n" + std::string(size_t{1} << 20, 'x') + "\n"), "");
}

TEST(CsvReader, AHugeUnclosedQuotedFieldFailsWithoutBeingHeld) {
  // 200 MiB that take no room on disk: a sparse file of zero bytes, inside
  // a quoted field that never closes.
  testing::TempDir dir;
  const std::string path = dir.Write("huge.csv", "receiver\n0912\n\"");
  ASSERT_EQ(::truncate(path.c_str(), off_t{200} << 20), 0);
  // ru_maxrss is the peak of the whole process and never falls, so the value from before the read
  // is taken off. On Linux it counts KiB, which makes the bound below 64 MiB.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  try {
    Reader reader(path);
    Record record;
    while (reader.Next(record)) {
    }
    ADD_FAILURE() << "read to the end";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), path + ": line 3: record longer than 1048576 bytes");
  }
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // A loose bound only (bench/ measures the figure): the field alone would
  // be 200 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
}

TEST(CsvReader, LinesAreCountedAcrossPiecesOfTheFile) {
  // Records of every length around the size of the pieces the file is read
  // in, some spanning two lines, with CRLF breaks.
  std::string content;
  std::vector<std::pair<std::string, int64_t>> expected;
  int64_t line = 1;
  // Runs to 384 KiB, six times 64 KiB, so that records meet several piece boundaries.
  for (int i = 0; content.size() < (size_t{3} << 17); ++i) {
    // Lengths go up in steps of 37, from 0 to 4995 at i = 135, then start again at 32, so record
    // ends do not fall at regular offsets. The changing letter shows up a field mixed with its
    // neighbour.
    const std::string field(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) {
      content += "\"" + field + "\r\n" + field + "\"\r\n";
      // Added before the record is noted, because a record carries the number of the line it ends
      // on.
      line += 1;
      expected.emplace_back(field + "\r\n" + field, line);
    } else {
      content += field + ",x\r\n";
      expected.emplace_back(field, line);
    }
    line += 1;
    if (i % 11 == 0) {
      content += "\r\n";
      line += 1;
    }
  }
  const auto records = ReadAll(content);
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // Guards the access to the first field below.
    ASSERT_FALSE(records[i].fields.empty());
    EXPECT_EQ(records[i].fields[0], expected[i].first) << i;
    EXPECT_EQ(records[i].line, expected[i].second) << i;
  }
}

TEST(CsvReader, TheSeparatorCanBeChosen) {
  const auto semicolons = ReadAll("receiver;message\n0912;\"a;b, c\"\n", size_t{1} << 20, ';');
  ASSERT_EQ(semicolons.size(), 2u);
  EXPECT_EQ(semicolons[1].fields, (std::vector<std::string>{"0912", "a;b, c"}));
  // The last line holds a single tab. With tab as the separator it is a record of two empty
  // fields, while with a comma a line of blanks and tabs is no record.
  const auto tabs = ReadAll("receiver\tmessage\n0912\t\n\t\n", size_t{1} << 20, '\t');
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[1].fields, (std::vector<std::string>{"0912", ""}));
  EXPECT_EQ(tabs[2].fields, (std::vector<std::string>{"", ""}));
}

TEST(CsvReader, AReadErrorCarriesTheSystemsReason) {
  testing::TempDir dir;
  const std::string folder = dir.Path().string();
  try {
    // Opening and first read both stand inside the try, so the test does not fix which of them
    // reports the folder.
    Reader reader(folder);
    Record record;
    reader.Next(record);
    ADD_FAILURE() << "a folder read as CSV";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read " + folder + ": Is a directory");
  }
}

TEST(CsvReader, ReadsBackWhatTheWriterWrites) {
  // Both fields need quotes: the first for its comma, quotes and line break, the second for its
  // outer blanks. The separator and final break are added by hand, as Field writes one field.
  const auto records = ReadAll(Field("x, \"y\"\nz") + "," + Field(" padded ") + "\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"x, \"y\"\nz", " padded "}));
}

}  // namespace
}  // namespace tolumbra::csv
