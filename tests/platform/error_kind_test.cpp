// The platform's layers over files say what failed by the error's kind and
// the file's path, set where they throw, and keep their messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/csv_reader.h"
#include "platform/exception.h"
#include "platform/file_lock.h"
#include "platform/file_read.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace tolumbra {
namespace {

using sqlite::Database;

// The files of one case: a missing one, one of garbage, a database, a CSV
// file with a malformed second record, a folder.
struct Files {
  // Must stay the first member: the initialisers below use it in order of declaration, and it is
  // destroyed after them.
  testing::TempDir dir;
  std::string missing = (dir.Path() / "missing.db").string();
  // Serves two kinds of case: content that SQLite does not accept as a database, and, with 4096
  // bytes, a file over the 100-byte limit of the whole-file read.
  std::string garbage = dir.Write("garbage.db", std::string(4096, 'x'));
  std::string csv = dir.Write("receivers.csv", "receiver\n09\"12\n");
  std::string longCsv = dir.Write("long.csv", "receiver\n0912\n0123456789A\n");
  std::string openCsv = dir.Write("open.csv", "receiver\n0912\n\"0913\n0914\n");
  std::string folder = dir.Path().string();
  // Makes a real database with one table. The connection is local to the lambda and closed when it
  // returns, so the cases find the file with no other connection or lock on it.
  std::string database = [this] {
    const std::string path = (dir.Path() / "journal.db").string();
    Database db(path, Database::Mode::kCreate);
    db.Execute("CREATE TABLE t(n INTEGER)");
    return path;
  }();
};

// Reads to the end and drops the records, as the cases need only the exception that opening or
// reading throws.
void ReadAll(const std::string& path, size_t maxRecordBytes = size_t{1} << 20) {
  csv::Reader reader(path, maxRecordBytes);
  csv::Record record;
  while (reader.Next(record)) {
  }
}

// One way to make a file layer fail and what its exception must then carry. Path and message are
// functions because each case gets its own temporary folder, so the texts are known only once
// Files exists.
struct Site {
  const char* name;
  std::function<void(const Files&)> fail;
  ErrorKind kind;
  std::function<std::string(const Files&)> path;
  std::function<std::string(const Files&)> message;
  // Stays 0 where the error concerns a file and not a line in it; the CSV record cases set it.
  int64_t line = 0;
};

const Site kSites[] = {
    {"sqlite opens a file that is no database",
     [](const Files& f) { Database(f.garbage, Database::Mode::kReadOnly); }, ErrorKind::kDatabase,
     [](const Files& f) { return f.garbage; },
     [](const Files& f) { return f.garbage + ": file is not a database"; }},
    {"sqlite reads a file that is no database",
     [](const Files& f) {
       // The temporary database lives until the whole expression ends, so the statement runs on an
       // open connection. The case passes whether opening or executing throws.
       Database(f.garbage, Database::Mode::kReadWrite).Execute("SELECT * FROM sqlite_schema");
     },
     ErrorKind::kDatabase, [](const Files& f) { return f.garbage; },
     [](const Files& f) { return f.garbage + ": file is not a database"; }},
    {"sqlite opens a missing file", [](const Files& f) { Database(f.missing, Database::Mode::kReadWrite); },
     ErrorKind::kDatabase, [](const Files& f) { return f.missing; },
     [](const Files& f) { return f.missing + ": unable to open database file"; }},
    {"sqlite prepares a statement it cannot",
     [](const Files& f) { Database(f.database, Database::Mode::kReadWrite).Prepare("SELECT absent FROM t"); },
     ErrorKind::kDatabase, [](const Files& f) { return f.database; },
     [](const Files& f) { return f.database + ": no such column: absent"; }},
    {"a database locked by another connection",
     [](const Files& f) {
       // Neither transaction runs a statement of its own, so the lock has to come from
       // constructing them: holding takes it, and waiting then fails. Unwinding closes the waiter
       // first and ends the holding transaction before its connection goes.
       Database holder(f.database, Database::Mode::kReadWrite, 0);
       Database waiter(f.database, Database::Mode::kReadWrite, 0);
       sqlite::Transaction holding(holder);
       sqlite::Transaction waiting(waiter);
     },
     ErrorKind::kDatabase, [](const Files& f) { return f.database; },
     [](const Files& f) { return f.database + ": database is locked"; }},
    {"a database made where a file is", [](const Files& f) { Database(f.database, Database::Mode::kCreate); },
     ErrorKind::kFile, [](const Files& f) { return f.database; },
     [](const Files& f) { return f.database + ": File exists"; }},
    {"the application id of a missing file", [](const Files& f) { sqlite::ReadApplicationId(f.missing); },
     ErrorKind::kFile, [](const Files& f) { return f.missing; },
     [](const Files& f) { return f.missing + ": No such file or directory"; }},
    {"a lock on a missing file", [](const Files& f) { FileLock(f.missing, "in use"); }, ErrorKind::kFile,
     [](const Files& f) { return f.missing; },
     [](const Files& f) { return f.missing + ": No such file or directory"; }},
    {"a lock another holder has",
     [](const Files& f) {
       // Named, so that it is still held while the second lock is tried. The two are given
       // different messages, and the expected one shows that the text comes from the lock that was
       // refused.
       FileLock first(f.database, "in use");
       FileLock second(f.database, "Journal is in use");
     },
     ErrorKind::kInUse, [](const Files& f) { return f.database; },
     [](const Files&) { return std::string("Journal is in use"); }},
    {"a missing file read whole", [](const Files& f) { ReadRegularFile(f.missing, 100); }, ErrorKind::kFile,
     [](const Files& f) { return f.missing; },
     [](const Files&) { return std::string("No such file or directory"); }},
    {"a folder read whole", [](const Files& f) { ReadRegularFile(f.folder, 100); }, ErrorKind::kFile,
     [](const Files& f) { return f.folder; }, [](const Files&) { return std::string("Is a directory"); }},
    {"a file over the limit read whole", [](const Files& f) { ReadRegularFile(f.garbage, 100); },
     ErrorKind::kFile, [](const Files& f) { return f.garbage; },
     [](const Files&) { return std::string("The file exceeds the size limit of 100 bytes"); }},
    {"a missing CSV file", [](const Files& f) { ReadAll(f.missing); }, ErrorKind::kFile,
     [](const Files& f) { return f.missing; },
     [](const Files& f) { return "Cannot read " + f.missing + ": No such file or directory"; }},
    {"a CSV folder", [](const Files& f) { ReadAll(f.folder); }, ErrorKind::kFile,
     [](const Files& f) { return f.folder; },
     [](const Files& f) { return "Cannot read " + f.folder + ": Is a directory"; }},
    {"a CSV record with a stray quote", [](const Files& f) { ReadAll(f.csv); }, ErrorKind::kCsv,
     [](const Files& f) { return f.csv; },
     [](const Files& f) { return f.csv + ": line 2: error parsing data while strict checking enabled"; }, 2},
    {"a CSV record over the limit", [](const Files& f) { ReadAll(f.longCsv, 10); }, ErrorKind::kCsv,
     [](const Files& f) { return f.longCsv; },
     [](const Files& f) { return f.longCsv + ": line 3: record longer than 10 bytes"; }, 3},
    {"a CSV quoted field never closed", [](const Files& f) { ReadAll(f.openCsv); }, ErrorKind::kCsv,
     [](const Files& f) { return f.openCsv; },
     [](const Files& f) { return f.openCsv + ": line 3: a quoted field is not closed"; }, 3},
};

TEST(ErrorKinds, FileLayersSetTheKindAndPathWhereTheyThrowAndKeepTheirMessages) {
  for (const Site& site : kSites) {
    SCOPED_TRACE(site.name);
    // Made anew for each case, so a lock, a journal or a changed file left by one case cannot
    // reach the next.
    const Files files;
    std::optional<Exception> caught;
    try {
      site.fail(files);
    } catch (const Exception& e) {
      // Copies only the Exception part of whatever was thrown. Kind, path, line and message must
      // therefore live in the base class, or the checks below would not see them.
      caught = e;
    }
    // Has to be an ASSERT: the checks below read through the optional, which must not be done
    // while it is empty.
    ASSERT_TRUE(caught) << "nothing was thrown";
    EXPECT_EQ(caught->Kind(), site.kind);
    // Checked apart from the message because some messages leave the path out: a whole-file read
    // says just "Is a directory", and only Path() tells which file was meant.
    EXPECT_EQ(caught->Path(), site.path(files));
    EXPECT_EQ(caught->Line(), site.line);
    EXPECT_EQ(std::string(caught->what()), site.message(files));
    EXPECT_TRUE(caught->NoConnectionTo().empty());
  }
}

TEST(ErrorKinds, ANamedAddressMakesANoConnectionErrorAndAnEmptyOneLeavesTheKind) {
  ESOAPHTTPException failure("refused");
  EXPECT_EQ(failure.Kind(), ErrorKind::kHttp);
  // Comes before the call with a real address: here the kind is still kHttp, so a change made by
  // an empty address would be seen.
  failure.SetNoConnectionTo("");
  EXPECT_EQ(failure.Kind(), ErrorKind::kHttp);
  failure.SetNoConnectionTo("http://127.0.0.1:1/");
  // Naming an address replaces the kind the exception was built with, so code that handles kHttp
  // alone no longer matches this failure.
  EXPECT_EQ(failure.Kind(), ErrorKind::kNoConnection);
  EXPECT_EQ(failure.NoConnectionTo(), "http://127.0.0.1:1/");
  // The remaining checks fix the kinds set by construction alone; ERemotableException has none of
  // its own and reports the general one.
  EXPECT_EQ(EAbort().Kind(), ErrorKind::kAbort);
  EXPECT_EQ(Exception("other").Kind(), ErrorKind::kGeneral);
  EXPECT_EQ(ERemotableException("fault").Kind(), ErrorKind::kGeneral);
}

}  // namespace
}  // namespace tolumbra
