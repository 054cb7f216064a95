/*
 * Runs the SQLite wrapper against a real database file to check bound values, rollback and the
 * text of failures. The tests share one path within a process, so each depends on TearDown having
 * deleted the file before the next one creates it. Connections are locals of the test body and are
 * therefore closed by then.
 */
#include "platform/sqlite_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/exception.h"

namespace tolumbra::sqlite {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // SQLite can leave these companion files beside the database; removing one that does not exist
    // is not an error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(path_ + suffix);
  }
  std::string path_ = (std::filesystem::temp_directory_path() /
                       ("tolumbra-sqlite-" + std::to_string(::getpid()) + ".db"))
                          .string();
};

TEST_F(DatabaseTest, BoundTextIsDataNeverSql) {
  Database db(path_, Database::Mode::kCreate);
  db.Execute("CREATE TABLE t(name TEXT, n INTEGER)");
  const std::string hostile = "x'); DROP TABLE t; --";
  // A value of 2^40 does not fit in 32 bits, so narrowing on the way in or out would be noticed.
  db.Prepare("INSERT INTO t VALUES(?1, ?2)").Bind(1, hostile).Bind(2, int64_t{1} << 40).Run();
  auto st = db.Prepare("SELECT name, n, NULL FROM t");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), hostile);
  EXPECT_EQ(st.Integer(1), int64_t{1} << 40);
  EXPECT_EQ(st.OptionalInteger(2), std::nullopt);
  EXPECT_FALSE(st.Step());
}

TEST_F(DatabaseTest, ATransactionNotCommittedIsRolledBack) {
  Database db(path_, Database::Mode::kCreate);
  db.Execute("CREATE TABLE t(n INTEGER)");
  {
    Transaction tx(db);
    db.Prepare("INSERT INTO t VALUES(1)").Run();
  }
  {
    Transaction tx(db);
    db.Prepare("INSERT INTO t VALUES(2)").Run();
    tx.Commit();
  }
  auto st = db.Prepare("SELECT group_concat(n) FROM t");
  ASSERT_TRUE(st.Step());
  // Had the first insert survived, both numbers would be in the list.
  EXPECT_EQ(st.Text(0), "2");
}

TEST_F(DatabaseTest, FailuresCarrySqlitesMessageAndThePath) {
  EXPECT_THROW(Database(path_, Database::Mode::kReadWrite), Exception);  // missing
  { Database created(path_, Database::Mode::kCreate); }
  EXPECT_THROW(Database(path_, Database::Mode::kCreate), Exception);  // exists already

  std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  // Opening succeeds because SQLite does not look at the file's header until a statement needs it,
  // so the error surfaces in Execute.
  Database garbage(path_, Database::Mode::kReadWrite);
  try {
    garbage.Execute("SELECT * FROM sqlite_schema");
    ADD_FAILURE() << "a file of garbage read as a database";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Journal " + path_ + ": file is not a database");
  }

  std::filesystem::remove(path_);
  Database a(path_, Database::Mode::kCreate, 0);
  a.Execute("CREATE TABLE t(n INTEGER)");
  Database b(path_, Database::Mode::kReadWrite, 0);
  // The write lock is taken on construction, before any statement runs, so it is the constructor
  // of the second transaction that throws.
  Transaction holding(a);
  try {
    Transaction waiting(b);
    ADD_FAILURE() << "two write transactions at once";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Journal " + path_ + ": database is locked");
  }
}

}  // namespace
}  // namespace tolumbra::sqlite
