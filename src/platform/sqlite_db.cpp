/*
 * Wraps a SQLite connection, its prepared statements and its transactions in owning objects that
 * turn error codes into exceptions. A statement is prepared from a connection, bound, stepped and
 * read row by row, and it points back to that connection for error texts, so the Database must
 * outlive its use. A transaction begins on construction and ends in either a commit or a rollback.
 */
#include "platform/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"

namespace tolumbra::sqlite {

Database::Database(const std::string& path, Mode mode, int busyTimeoutMs) : path_(path) {
  if (mode == Mode::kCreate) {
    // SQLite opens an existing file as readily as it makes a new one; the
    // new file is made here, exclusively, so two runs cannot share it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw Exception("Journal " + path + ": " + std::strerror(errno));
    ::close(fd);
  }
  // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX leaves out SQLite's own
  // locking, so two threads must not use the connection at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can return a handle even when opening fails. Its message is copied before the close,
    // and the close is done here because a throwing constructor never reaches the destructor.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Exception("Journal " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

// The v2 close puts off releasing the connection while statements on it are still unfinalized.
Database::~Database() { sqlite3_close_v2(db_); }

// Reads the connection's latest error, so it must run before another SQLite call replaces it. When
// the connection recorded none, the text for the code is used instead.
void Database::Fail(int code) const {
  std::string message = sqlite3_errmsg(db_);
  if (message.empty() || message == "not an error") message = sqlite3_errstr(code);
  throw Exception("Journal " + path_ + ": " + message);
}

void Database::Execute(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw Exception("Journal " + path_ + ": " + message);
  }
}

// Compiles the first statement in the text; anything after it is ignored.
Statement Database::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  return Statement(*this, stmt);
}

int64_t Database::LastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(db_); }
int64_t Database::Changes() const noexcept { return sqlite3_changes64(db_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  // Leaves the source with null, which finalize accepts, so the statement is finalized once.
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) db_->Fail(rc);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away after the
  // call.
  if (int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
      rc != SQLITE_OK)
    db_->Fail(rc);
  return *this;
}

Statement& Statement::Bind(int index, const std::optional<int64_t>& value) {
  return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::BindNull(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) db_->Fail(rc);
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Resetting at the end releases the statement's locks and permits new bindings. The old
    // bindings stay, and another Step would run the statement again from the start.
    sqlite3_reset(stmt_);
    return false;
  }
  db_->Fail(rc);  // the next step resets the statement
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() noexcept {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<int64_t> Statement::OptionalInteger(int column) const {
  // Tested first because SQLite reads a NULL as integer 0.
  if (IsNull(column)) return std::nullopt;
  return Integer(column);
}

std::string Statement::Text(int column) const {
  // The text is fetched before its byte count, since the fetch may convert the value and change
  // its length. Using the count keeps embedded NULs.
  const auto* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// If BEGIN fails, the constructor throws and no destructor runs, so no ROLLBACK is sent.
Transaction::Transaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.Execute("ROLLBACK");
  } catch (...) {
    // A failed statement may already have ended the transaction.
  }
}

void Transaction::Commit() {
  db_.Execute("COMMIT");
  // Cleared after COMMIT succeeds; if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace tolumbra::sqlite
