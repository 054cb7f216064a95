/*
 * Writes small workbooks and checks what ends up on disk. Content goes from Writer through Close
 * to the file, then comes back through Reader, with one look at the raw sheet XML for things the
 * reader does not return. Failures must arrive as Exception with the file kind, the path and a
 * reason. The last test covers the life of the target file: a Writer destroyed without Close
 * changes nothing at its path, while Close puts the new workbook there.
 */
#include "platform/xlsx_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/xlsx_reader.h"
#include "support/temp_dir.h"
#include "zip_parts.h"

namespace tolumbra::xlsx {
namespace {

using ::testing::HasSubstr;

using Fields = std::vector<std::string>;

// Next refills the same record on each call and returns false at the end; push_back copies it, so
// a later read cannot change rows already gathered.
std::vector<Record> ReadAll(const std::string& path) {
  Reader reader(path);
  std::vector<Record> records;
  Record record;
  while (reader.Next(record)) records.push_back(record);
  return records;
}

TEST(XlsxWriter, WritesRowsThatTheReaderGivesBack) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / "report.xlsx").string();
  {
    Writer writer(path, "\xDA\xAF\xD8\xB2\xD8\xA7\xD8\xB1\xD8\xB4");
    writer.WriteHeader({"receiver", "status", "parts"});
    writer.WriteRow({std::string("09120000001"), std::string("=1+1"), 2.0});
    writer.WriteRow({std::string("+989120000001"), std::string("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 <&>"), 0.5});
    // Takes row number 4 but yields no record, so the reader goes from row 3 to row 5 and returns
    // four records for five written rows.
    writer.WriteRow({});
    writer.WriteRow({std::string(), std::string(" spaced "), 989120000001.0});
    // Needed before the file is read back: a writer destroyed without Close leaves nothing new at
    // its path.
    writer.Close();
  }
  EXPECT_EQ(SheetNames(path), Fields{"\xDA\xAF\xD8\xB2\xD8\xA7\xD8\xB1\xD8\xB4"});
  const auto records = ReadAll(path);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].row, 1);
  EXPECT_EQ(records[0].fields, (Fields{"receiver", "status", "parts"}));
  EXPECT_EQ(records[1].fields, (Fields{"09120000001", "=1+1", "2"}));  // a text, never a formula
  EXPECT_EQ(records[2].fields, (Fields{"+989120000001", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 <&>", "0.5"}));
  EXPECT_EQ(records[3].row, 5);  // the empty row is a gap
  EXPECT_EQ(records[3].fields, (Fields{"", " spaced ", "989120000001"}));

  // The header row stays in view, and no cell holds a formula.
  const std::string sheet = testing::ReadZipPart(path, "xl/worksheets/sheet1.xml");
  EXPECT_THAT(sheet, HasSubstr("ySplit=\"1\""));
  EXPECT_THAT(sheet, HasSubstr("state=\"frozen\""));
  EXPECT_THAT(sheet, ::testing::Not(HasSubstr("<f>")));
}

TEST(XlsxWriter, FailsWithLibxlsxwritersReasonNamingTheFile) {
  testing::TempDir dir;
  const std::string inMissingFolder = (dir.Path() / "no" / "such" / "report.xlsx").string();
  const std::string path = (dir.Path() / "report.xlsx").string();
  // Runs the action and requires an Exception. A normal return is reported with the expected
  // reason, so it is clear which of the three calls did not fail.
  const auto expectFailure = [](const std::string& file, const auto& action, const char* reason) {
    try {
      action();
      ADD_FAILURE() << "no failure: " << reason;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kFile);
      EXPECT_EQ(e.Path(), file);
      EXPECT_THAT(e.what(), HasSubstr("Cannot write " + file + ": "));
      EXPECT_THAT(e.what(), HasSubstr(reason));
    }
  };
  expectFailure(
      inMissingFolder,
      [&] {
        Writer writer(inMissingFolder);
        writer.WriteRow({std::string("a")});
        writer.Close();
      },
      "Error creating output xlsx file");
  expectFailure(
      path, [&] { Writer writer(path, "a[b]"); }, "Worksheet name cannot contain invalid characters");
  // One character over the limit of 32,767 for a cell. The exception leaves WriteRow, and
  // unwinding destroys the unnamed Writer.
  expectFailure(
      path, [&] { Writer(path).WriteRow({std::string(32768, 'x')}); }, "32,767");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

// Counts this process's open descriptors through Linux's /proc. The directory iterator's own
// descriptor is counted too, so only a comparison of two results means anything.
size_t OpenFiles() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A writer given up leaves the file at its path as it was, no partial file,
// and no temporary file held open; one closed replaces the file.
TEST(XlsxWriter, ReplacesTheFileOnlyOnceComplete) {
  testing::TempDir dir;
  const std::string path = dir.Write("report.xlsx", "the previous report");
  const size_t openBefore = OpenFiles();
  // Each pass destroys its writer without Close. With twenty passes, even one descriptor left open
  // per writer would show clearly in the count.
  for (int i = 0; i < 20; ++i) {
    Writer writer(path);
    writer.WriteHeader({"receiver"});
    writer.WriteRow({std::string("09120000001")});
  }
  EXPECT_EQ(OpenFiles(), openBefore);
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
  EXPECT_EQ(std::filesystem::file_size(path), std::string_view("the previous report").size());

  Writer writer(path);
  writer.WriteRow({std::string("09120000002")});
  writer.Close();
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
  const auto records = ReadAll(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fields, Fields{"09120000002"});
}

}  // namespace
}  // namespace tolumbra::xlsx
