/*
 * Feeds literal file contents to a CSV reader and compares the fields and line numbers it reports,
 * then checks that the field writer produces text the reader takes back unchanged. The reader
 * works on a path, so ReadAll puts the content in a temporary file, drains the reader and leaves
 * no file behind, even when a parse error passes through it as an exception.
 */
#include "platform/csv_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exception.h"

namespace tolumbra::csv {
namespace {

class CsvFile {
 public:
  explicit CsvFile(const std::string& content) {
    // The process id separates test processes running side by side, and the counter separates
    // files within one process.
    path_ =
        (std::filesystem::temp_directory_path() /
         ("tolumbra-csv-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".csv"))
            .string();
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // a reader opens the path.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~CsvFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

std::vector<Record> ReadAll(const std::string& content) {
  CsvFile file(content);
  Reader reader(file.Path());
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
  };
  for (const auto& c : kCases) {
    try {
      ReadAll(c.content);
      ADD_FAILURE() << "read: " << c.content;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Reader("/nonexistent/receivers.csv"), Exception);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(Field("0912"), "0912");
  EXPECT_EQ(Field(""), "");
  EXPECT_EQ(Field("a,b"), "\"a,b\"");
  EXPECT_EQ(Field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(Field("two\nlines"), "\"two\nlines\"");
  // What it writes reads back as the same field.
  const auto records = ReadAll(Field("x, \"y\"\nz") + "," + Field(" padded ") + "\n");
  ASSERT_EQ(records.size(), 1u);
  // The line break inside the first field must not split the record, and the spaces around the
  // second must not be trimmed.
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"x, \"y\"\nz", " padded "}));
}

}  // namespace
}  // namespace tolumbra::csv
