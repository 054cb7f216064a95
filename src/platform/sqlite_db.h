#pragma once

// A small layer over SQLite: one database connection, prepared statements
// with bound parameters, and transactions that roll back unless committed.
// Every failure is an Exception "PATH: REASON" with SQLite's own reason, of
// kind kDatabase (or the system's, of kind kFile, for the file itself), and
// carries the path.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tolumbra::sqlite {

class Statement;

class Database final {
 public:
  enum class Mode {
    kReadWrite,
    kCreate,    // a new file; fails when it exists
    // Never writes the file: works on a read-only file system and beside a
    // connection that is writing (in WAL mode, the last commit before it).
    kReadOnly,
  };

  // Opens `path`; a file that does not exist is an error in kReadWrite and
  // kReadOnly mode. kReadOnly reads the file once here, so a file that is no
  // database fails at once. Waits up to `busyTimeoutMs` for a lock another
  // connection holds.
  Database(const std::string& path, Mode mode, int busyTimeoutMs = 2000);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs statements that take no parameters (schema, pragmas).
  void Execute(std::string_view sql);
  Statement Prepare(std::string_view sql);
  int64_t LastInsertRowId() const noexcept;
  // Rows changed by the last statement.
  int64_t Changes() const noexcept;
  // Whether a transaction is open on this connection.
  bool InTransaction() const noexcept;
  const std::string& Path() const noexcept { return path_; }

  // Sets the application identifier in the file's header (PRAGMA
  // application_id); ReadApplicationId reads it without opening the file.
  void SetApplicationId(int32_t id);

 private:
  friend class Statement;
  [[noreturn]] void Fail(int code) const;
  void Open(const std::string& uri, int flags, int busyTimeoutMs);
  void Close() noexcept;

  std::string path_;
  sqlite3* db_ = nullptr;
};

class Statement final {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1; binding returns *this for chaining.
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const std::optional<int64_t>& value);
  Statement& BindNull(int index);

  // One step: true while a row is there to read.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  // Clears the bound values and makes the statement ready to run again.
  void Reset() noexcept;

  // Columns are numbered from 0.
  bool IsNull(int column) const;
  int64_t Integer(int column) const;
  std::optional<int64_t> OptionalInteger(int column) const;
  std::string Text(int column) const;

 private:
  friend class Database;
  Statement(Database& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
  Database* db_;
  sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE: the write lock is taken at once, so a busy database fails
// here rather than half-way. Rolled back on destruction unless committed.
// The application identifier in the header of the SQLite database `path`,
// read as plain bytes without SQLite (opening a file with SQLite may change
// it, say by rolling back a journal left behind); nullopt for a file that
// does not start with SQLite's header, an empty file among them. Fails with
// Exception when the file cannot be read.
std::optional<int32_t> ReadApplicationId(const std::string& path);

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. Opened inside
// another transaction it is a savepoint of it: its commit keeps its changes
// for the outer one to commit, its rollback undoes only them.
class Transaction final {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool open_ = true;
  bool nested_ = false;
};

}  // namespace tolumbra::sqlite
