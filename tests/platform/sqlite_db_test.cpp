/*
 * Runs the SQLite wrapper against real files and checks what its connections, statements,
 * transactions and header reader leave behind. The fixture's tests work on one path that is
 * cleared after each, as kCreate refuses a file that exists. Read-only behaviour is tried beside
 * an open writer, on odd file names, and in a forked child that sees the folder through a
 * read-only mount. Helpers build a database in WAL mode, count its rows and take its bytes, so
 * that a test can tell a change to the file from a change in the log.
 */
#include "platform/sqlite_db.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>

#include "platform/exception.h"
#include "support/temp_dir.h"

namespace tolumbra::sqlite {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  // The log, index and journal go with the database, since one left over would be taken as
  // belonging to the next database of that name. Removing a file that is not there is no error.
  void TearDown() override {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(path_ + suffix);
  }
  // The process id keeps test programs that run side by side apart; tests within one process share
  // the name.
  std::string path_ = (std::filesystem::temp_directory_path() /
                       ("tolumbra-sqlite-" + std::to_string(::getpid()) + ".db"))
                          .string();
};

TEST_F(DatabaseTest, BoundTextIsDataNeverSql) {
  Database db(path_, Database::Mode::kCreate);
  db.Execute("CREATE TABLE t(name TEXT, n INTEGER)");
  // Spliced into the statement, this text would close the string and the value list and then drop
  // the table.
  const std::string hostile = "x'); DROP TABLE t; --";
  // 1 << 40 does not fit in 32 bits, so a narrowed integer would show in the comparison below.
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
    // Goes out of scope without Commit, so its destructor has to roll the insert back.
    Transaction tx(db);
    db.Prepare("INSERT INTO t VALUES(1)").Run();
  }
  {
    Transaction tx(db);
    db.Prepare("INSERT INTO t VALUES(2)").Run();
    tx.Commit();
  }
  // group_concat joins the values of all rows, so "2" shows both that row 2 stayed and that row 1
  // went.
  auto st = db.Prepare("SELECT group_concat(n) FROM t");
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "2");
}

// Inside another transaction one is a savepoint: its rollback undoes its own
// changes only, and what it commits stays the outer one's to keep or drop.
TEST_F(DatabaseTest, ATransactionInsideAnotherIsAllOrNothingWithIt) {
  Database db(path_, Database::Mode::kCreate);
  db.Execute("CREATE TABLE t(n INTEGER)");
  auto contents = [&] {
    // group_concat over no rows is NULL; coalesce turns that into an empty text.
    auto st = db.Prepare("SELECT coalesce(group_concat(n), '') FROM t");
    st.Step();
    return st.Text(0);
  };
  {
    Transaction outer(db);
    db.Prepare("INSERT INTO t VALUES(1)").Run();
    {
      Transaction inner(db);
      db.Prepare("INSERT INTO t VALUES(2)").Run();
    }
    {
      Transaction inner(db);
      db.Prepare("INSERT INTO t VALUES(3)").Run();
      inner.Commit();
    }
    // The inner commit must release its savepoint only and leave the outer transaction open.
    EXPECT_TRUE(db.InTransaction());
    outer.Commit();
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(contents(), "1,3");
  {
    Transaction outer(db);
    {
      Transaction inner(db);
      db.Prepare("INSERT INTO t VALUES(4)").Run();
      inner.Commit();
    }
  }
  EXPECT_EQ(contents(), "1,3") << "the outer rollback undoes the inner commit";
}

TEST_F(DatabaseTest, FailuresCarrySqlitesMessageAndThePath) {
  // kReadWrite opens an existing file and does not create one.
  EXPECT_THROW(Database(path_, Database::Mode::kReadWrite), Exception);  // missing
  { Database created(path_, Database::Mode::kCreate); }
  EXPECT_THROW(Database(path_, Database::Mode::kCreate), Exception);  // exists already

  std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  // The constructor is outside the try block: opening garbage succeeds in this mode, as SQLite
  // reads the header only when the first statement needs it.
  Database garbage(path_, Database::Mode::kReadWrite);
  try {
    garbage.Execute("SELECT * FROM sqlite_schema");
    ADD_FAILURE() << "a file of garbage read as a database";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), path_ + ": file is not a database");
  }

  std::filesystem::remove(path_);
  Database a(path_, Database::Mode::kCreate, 0);
  a.Execute("CREATE TABLE t(n INTEGER)");
  Database b(path_, Database::Mode::kReadWrite, 0);
  // The write lock must be taken when a Transaction is constructed, not at its first write: no
  // statement runs in either one, yet the second constructor has to throw.
  Transaction holding(a);
  try {
    Transaction waiting(b);
    ADD_FAILURE() << "two write transactions at once";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), path_ + ": database is locked");
  }
}

// Reads the whole file unchanged; one that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The result -1 means that no row came back, which differs from an empty table's 0. The statement
// ends with the call, and with it the read snapshot, so a later Count on the same connection sees
// newer commits.
int64_t Count(Database& db) {
  auto st = db.Prepare("SELECT count(*) FROM t");
  return st.Step() ? st.Integer(0) : -1;
}

// A database in WAL mode with one committed row.
void MakeWalDatabase(const std::string& path) {
  // This is the only connection, so closing it at the end of the function moves the log into the
  // file and removes the log and its index.
  Database db(path, Database::Mode::kCreate);
  // The file's header records the mode, so later connections use the log without asking for it.
  db.Execute("PRAGMA journal_mode=WAL");
  db.Execute("CREATE TABLE t(n INTEGER)");
  db.Execute("INSERT INTO t VALUES(1)");
}

TEST_F(DatabaseTest, ReadOnlyReadsTheLastCommitBesideAWriterAndNeverWrites) {
  MakeWalDatabase(path_);
  Database writer(path_, Database::Mode::kReadWrite, 0);
  // Without this a commit could trigger a checkpoint, which would change the file that `before` is
  // compared with.
  writer.Execute("PRAGMA wal_autocheckpoint=0");
  writer.Execute("INSERT INTO t VALUES(2)");  // in the log only
  const std::string before = Bytes(path_);
  {
    Transaction open(writer);
    writer.Execute("INSERT INTO t VALUES(3)");
    Database reader(path_, Database::Mode::kReadOnly, 0);
    // Rows 1 and 2 are committed, the second in the log only; row 3 is still open in the writer
    // and must not be counted.
    EXPECT_EQ(Count(reader), 2);
    try {
      reader.Execute("INSERT INTO t VALUES(4)");
      ADD_FAILURE() << "a read-only connection wrote";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), path_ + ": attempt to write a readonly database");
    }
    open.Commit();
    EXPECT_EQ(Count(reader), 3);
  }
  EXPECT_EQ(Bytes(path_), before) << "the file itself changes only at a checkpoint";

  const std::string garbage = path_ + ".other";
  std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x');
  try {
    // Only the constructor is tried here: a read-only open has to find the garbage itself, where
    // kReadWrite leaves that to the first statement.
    Database reader(garbage, Database::Mode::kReadOnly);
    ADD_FAILURE() << "garbage opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), garbage + ": file is not a database");
  }
  EXPECT_EQ(Bytes(garbage), std::string(4096, 'x'));
  std::filesystem::remove(garbage);
  try {
    Database missing(path_ + ".missing", Database::Mode::kReadOnly);
    ADD_FAILURE() << "a missing file opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), path_ + ".missing: unable to open database file");
  }
  // A failed open must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".missing"));
}

TEST_F(DatabaseTest, ReadOnlyTakesNamesThatLookLikeAddresses) {
  testing::TempDir dir;
  // Read as a URI without escaping, the first name would end at "?" and pass a mode, the second
  // would end at "#", and "100%25.db" would become "100%.db".
  for (const char* name : {"a?mode=rwc.db", "b#c.db", "100%25.db", "sp ace.db"}) {
    const std::string path = (dir.Path() / name).string();
    MakeWalDatabase(path);
    Database reader(path, Database::Mode::kReadOnly);
    EXPECT_EQ(Count(reader), 1) << name;
  }
  // A name that starts with two slashes names no host.
  const std::string doubled = "/" + (dir.Path() / "a?mode=rwc.db").string();
  Database reader(doubled, Database::Mode::kReadOnly);
  EXPECT_EQ(Count(reader), 1);
  // Nothing named by a part of a name read as an address was made.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string file = entry.path().filename().string();
    // Compares beginnings because a log or index with its suffix may lie beside each database.
    EXPECT_TRUE(file.starts_with("a?mode=rwc.db") || file.starts_with("b#c.db") ||
                file.starts_with("100%25.db") || file.starts_with("sp ace.db"))
        << file;
  }
}

// The outcome of `work` in a child process that sees `folder` through a
// read-only bind mount at `view`: "" when it passed, "skip: ..." when the
// mount cannot be made here, otherwise what failed.
std::string InReadOnlyView(const std::string& folder, const std::string& view,
                           const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  // The mounts are made in a child so that the test process keeps its own view of the file system.
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(out[0]);
    // Does not return. _exit skips the destructors and exit handlers the child copied from the
    // test program.
    auto answer = [&](const std::string& text) {
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    };
    // Taken before unshare, because in a new user namespace without a map the calls would give the
    // overflow ids instead.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace of its own maps this user to root.
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        answer(std::string("skip: no mount namespace: ") + std::strerror(errno));
      auto put = [](const char* file, const std::string& text) {
        std::ofstream(file) << text;
      };
      // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
      // this comes first.
      put("/proc/self/setgroups", "deny");
      // The line reads inside id, outside id, count: user 1000 gives "0 1000 1", which makes that
      // one user root inside.
      put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Private propagation comes first so that the new mounts stay out of the parent's namespace. A
    // bind mount ignores the read-only flag when it is made, hence the remount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      answer(std::string("skip: no read-only bind mount: ") + std::strerror(errno));
    // An exception that left this block would unwind into the child's copy of the test runner, so
    // its text is sent as the answer.
    try {
      answer(work());
    } catch (const std::exception& e) {
      answer(e.what());
    }
  }
  ::close(out[1]);
  std::string result;
  char buffer[512];
  // Ends when no write end is left open, which is why the parent closed its own first. Reading
  // before waitpid also keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child ended abnormally";
  return result;
}

TEST(DatabaseReadOnly, WorksOnAReadOnlyFileSystem) {
  testing::TempDir dir;
  const std::filesystem::path folder = dir.Path() / "data", view = dir.Path() / "view";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(view);
  const std::string path = (folder / "w.db").string();
  const std::string seen = (view / "w.db").string();
  MakeWalDatabase(path);  // closed: no log, no index
  {
    Database rollback((folder / "r.db").string(), Database::Mode::kCreate);
    rollback.Execute("CREATE TABLE t(n INTEGER)");
  }
  // Returns work that holds the file name by value. An empty table passes: r.db has no rows and
  // counts 0.
  auto count = [](const std::string& file) {
    return [file] {
      Database reader(file, Database::Mode::kReadOnly);
      const int64_t n = Count(reader);
      return n >= 0 ? std::string() : "no rows counted";
    };
  };
  std::string outcome = InReadOnlyView(folder, view, count(seen));
  // The first call decides for the whole test whether such a mount can be made here.
  if (outcome.starts_with("skip: ")) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "") << "WAL mode, no writer";
  EXPECT_EQ(InReadOnlyView(folder, view, count((view / "r.db").string())), "") << "rollback mode";
  EXPECT_FALSE(std::filesystem::exists(path + "-shm"));

  // A writer outside the view holds the log and its index open: the reader
  // sees its last commit through them.
  Database writer(path, Database::Mode::kReadWrite);
  writer.Execute("INSERT INTO t VALUES(2)");
  Transaction open(writer);
  writer.Execute("INSERT INTO t VALUES(3)");
  // Row 1 came with the database and row 2 is committed; row 3 belongs to the open transaction, so
  // 2 is right.
  EXPECT_EQ(InReadOnlyView(folder, view, [seen] {
              Database reader(seen, Database::Mode::kReadOnly);
              const int64_t n = Count(reader);
              return n == 2 ? std::string() : "counted " + std::to_string(n);
            }),
            "");
}

TEST_F(DatabaseTest, TheApplicationIdIsReadFromTheHeaderWithoutSqlite) {
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::string content;  // empty: made by SQLite with `id`
    std::optional<int32_t> id;
    // Also selects how the file is made: with a value SQLite writes it, without one `content` is
    // written as it stands.
    std::optional<int32_t> expected;
  };
  // The lengths of 16 keep the NUL that ends the signature. "short" has the right signature but
  // stops after 18 bytes, before the id; "near" is long enough but differs in one digit.
  const Case kCases[] = {
      {"empty", "", std::nullopt, std::nullopt},
      {"text", "receiver,message\n0912,hi\n", std::nullopt, std::nullopt},
      {"short", std::string("SQLite format 3\0", 16) + "xx", std::nullopt, std::nullopt},
      {"near", std::string("SQLite format 2\0", 16) + std::string(100, '\0'), std::nullopt, std::nullopt},
      {"none", "", std::nullopt, 0},
      {"positive", "", 0x544F4C55, 0x544F4C55},
      {"negative", "", -2, -2},
  };
  for (const Case& c : kCases) {
    const std::string path = (dir.Path() / c.name).string();
    if (c.expected) {
      Database db(path, Database::Mode::kCreate);
      if (c.id) db.SetApplicationId(*c.id);
      db.Execute("CREATE TABLE t(n INTEGER)");
      {
        auto st = db.Prepare("PRAGMA application_id");  // SQLite's own reading
        ASSERT_TRUE(st.Step());
        // A database whose id was never set has 0 in its header, which is not the same as having
        // no id.
        EXPECT_EQ(st.Integer(0), c.id.value_or(0)) << c.name;
      }
      // Set before the switch to WAL, the header holds it while the log is open.
      db.Execute("PRAGMA journal_mode=WAL");
      db.Execute("INSERT INTO t VALUES(1)");
      EXPECT_EQ(ReadApplicationId(path), c.expected) << c.name;
    } else {
      dir.Write(c.name, c.content);
    }
    const std::string before = Bytes(path);
    // Read again after the connection closed, when the log has been moved into the file.
    EXPECT_EQ(ReadApplicationId(path), c.expected) << c.name;
    EXPECT_EQ(Bytes(path), before) << c.name;
  }
  const std::string missing = (dir.Path() / "missing").string();
  try {
    ReadApplicationId(missing);
    ADD_FAILURE() << "a missing file read";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": No such file or directory");
  }
}

}  // namespace
}  // namespace tolumbra::sqlite
