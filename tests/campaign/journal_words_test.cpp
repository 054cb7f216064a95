// Errors about the journal's file are told in the journal's words; every
// error keeps its class and flags on the way.

#include "campaign/journal_words.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exception.h"
#include "platform/sqlite_db.h"
#include "support/temp_dir.h"

namespace tolumbra::campaign {
namespace {

// A failure of a class of its own, as a layer between the journal and the
// tool might raise.
class JournalFault final : public Exception {
 public:
  using Exception::Exception;
};

const std::string kJournal = "/tmp/campaign.db";

TEST(JournalWords, AFailureInsideTheJournalKeepsItsClassAndRequestSentFlag) {
  try {
    InJournalWords(kJournal, [] {
      JournalFault fault(kJournal + ": database is locked", ErrorKind::kDatabase, kJournal);
      fault.SetRequestSent(true);
      throw fault;
    });
    FAIL() << "nothing was thrown";
  } catch (const JournalFault& e) {
    EXPECT_EQ(std::string(e.what()), "Journal " + kJournal + ": database is locked");
    EXPECT_TRUE(e.RequestSent());
    EXPECT_EQ(e.Kind(), ErrorKind::kDatabase);
    EXPECT_EQ(e.Path(), kJournal);
  }
}

TEST(JournalWords, SqlitesFailureOnTheJournalNamesTheJournal) {
  const testing::TempDir dir;
  const std::string journal = dir.Write("journal.db", std::string(4096, 'x'));
  try {
    InJournalWords(journal, [&] { sqlite::Database(journal, sqlite::Database::Mode::kReadOnly); });
    FAIL() << "a file of garbage opened as a database";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Journal " + journal + ": file is not a database");
  }
}

TEST(JournalWords, OtherErrorsPassUnchangedWhateverTheirText) {
  struct Case {
    const char* name;
    ErrorKind kind;
    std::string path;
  };
  // Each message starts as the journal's own failures do: only kind and
  // path decide.
  const Case cases[] = {
      {"another database", ErrorKind::kDatabase, "/tmp/other.db"},
      {"another file", ErrorKind::kFile, "/tmp/receivers.csv"},
      {"the journal's lock, already in the caller's words", ErrorKind::kInUse, kJournal},
      {"a CSV file of the same name", ErrorKind::kCsv, kJournal},
      {"a general error", ErrorKind::kGeneral, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = kJournal + ": reason";
    try {
      InJournalWords(kJournal, [&] { throw Exception(message, c.kind, c.path); });
      ADD_FAILURE() << "nothing was thrown";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
      EXPECT_EQ(e.Kind(), c.kind);
    }
  }
  try {
    InJournalWords(kJournal, [] {
      ESOAPHTTPException failure(kJournal + ": Not Found", 404);
      failure.SetRequestSent(true);
      throw failure;
    });
    FAIL() << "nothing was thrown";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(std::string(e.what()), kJournal + ": Not Found");
    EXPECT_EQ(e.StatusCode(), 404);
    EXPECT_TRUE(e.RequestSent());
  }
}

TEST(JournalWords, TheWorksResultComesBack) {
  EXPECT_EQ(InJournalWords(kJournal, [] { return 7; }), 7);
}

}  // namespace
}  // namespace tolumbra::campaign
