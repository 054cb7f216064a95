// Files whose names are not ASCII: every layer that opens a file by name takes
// it in UTF-8 (on Windows through the wide calls, whatever the code page).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/file_lock.h"
#include "platform/file_path.h"
#include "platform/file_read.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace tolumbra {
namespace {

// A folder and a file with Persian letters, and one with Latin ones
// outside ASCII (neither 1256 nor 1252 holds both).
constexpr const char* kFolder = "\u067e\u0648\u0634\u0647 d\u00e9j\u00e0";
constexpr const char* kName = "\u06af\u06cc\u0631\u0646\u062f\u06af\u0627\u0646.csv";

class FilePathTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::string Path(const char* name) const {
    return PathToUtf8(PathFromUtf8(dir_.Write(std::string(kFolder) + "/" + name, "")));
  }
};

TEST_F(FilePathTest, PathsRoundTripThroughUtf8) {
  const std::string path = dir_.Write(std::string(kFolder) + "/" + kName, "x");
  EXPECT_EQ(PathToUtf8(PathFromUtf8(path)), path);
  EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(path)));
  EXPECT_NE(path.find(kName), std::string::npos);
}

TEST_F(FilePathTest, EachReaderOpensANameOutsideAscii) {
  const std::string path = dir_.Write(std::string(kFolder) + "/" + kName, "receiver\n09121234567\n");
  EXPECT_EQ(ReadRegularFile(path, 1 << 20), "receiver\n09121234567\n");
  EXPECT_EQ(StateOfPath(path).size, 21);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenStdioFile(path, "rb"), &std::fclose);
  ASSERT_TRUE(file);

  csv::Reader reader(path, 1 << 20, ',');
  csv::Record record;
  ASSERT_TRUE(reader.Next(record));
  ASSERT_TRUE(reader.Next(record));
}

TEST_F(FilePathTest, AJournalUnderAPersianFolderIsMadeOpenedAndLocked) {
  const std::string path = Path("\u0698\u0648\u0631\u0646\u0627\u0644.db");
  std::filesystem::remove(PathFromUtf8(path));
  {
    sqlite::Database db(path, sqlite::Database::Mode::kCreate);
    db.SetApplicationId(0x544c4d42);
  }
  EXPECT_EQ(sqlite::ReadApplicationId(path), 0x544c4d42);
  // Made exclusively: a second create of the same name fails.
  EXPECT_THROW(sqlite::Database(path, sqlite::Database::Mode::kCreate), Exception);

  FileLock lock(path, "busy");
  try {
    FileLock second(path, "busy");
    FAIL() << "a second lock of the same file was granted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::kInUse);
    EXPECT_STREQ(e.what(), "busy");
  }
  // The lock holds back no reader of the file itself.
  EXPECT_EQ(sqlite::ReadApplicationId(path), 0x544c4d42);
  sqlite::Database reader(path, sqlite::Database::Mode::kReadOnly);
}

TEST_F(FilePathTest, AMissingFileIsAFileErrorNamingIt) {
  const std::string path = Path("x") + "-missing";
  try {
    FileLock lock(path, "busy");
    FAIL() << "a missing file was locked";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::kFile);
    EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace tolumbra
