#include "platform/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/exception.h"
#include "platform/file_path.h"

namespace tolumbra::sqlite {

namespace {

// SQLite's URI form of a file name: bytes other than letters, digits and
// "/._~-" percent-encoded, so '?', '#' and '%' in a name stay part of it.
std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An empty authority, so that a path starting with "//" names no host.
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        c == '/' || c == '.' || c == '_' || c == '~' || c == '-') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

// Whether the write-ahead log beside `path` holds nothing a reader needs.
bool HasNoWriteAheadLog(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(PathFromUtf8(path + "-wal"), error);
  return error ? error == std::errc::no_such_file_or_directory : size == 0;
}

}  // namespace

Database::Database(const std::string& path, Mode mode, int busyTimeoutMs) : path_(path) {
  if (mode == Mode::kCreate) {
    // SQLite opens an existing file as readily as it makes a new one; the
    // new file is made here, exclusively, so two runs cannot share it.
    const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw Exception(path + ": " + std::strerror(errno), ErrorKind::kFile, path);
    ::close(fd);
  }
  if (mode != Mode::kReadOnly) {
    Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, busyTimeoutMs);
    return;
  }
  constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const std::string uri = FileUri(path) + "?mode=ro";
  Open(uri, kReadOnlyFlags, busyTimeoutMs);
  // The first read opens the write-ahead log's index (-shm) of a database in
  // WAL mode, creating it if need be. Where it cannot be made (a read-only
  // file system) and no log is there to read, the file is read as it is.
  const int rc = sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return;
  if (((rc & 0xFF) == SQLITE_CANTOPEN || rc == SQLITE_READONLY_CANTINIT) && HasNoWriteAheadLog(path)) {
    Close();
    Open(uri + "&immutable=1", kReadOnlyFlags, busyTimeoutMs);
    if (sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  }
  try {
    Fail(rc);
  } catch (...) {
    Close();
    throw;
  }
}

void Database::Open(const std::string& name, int flags, int busyTimeoutMs) {
  // No memory statistics are read: without them every allocation of SQLite's
  // skips a process-wide lock. Only possible before SQLite's first use; a
  // process that used it before keeps its setting.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    throw Exception(path_ + ": " + message, ErrorKind::kDatabase, path_);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

void Database::Close() noexcept {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Database::~Database() { Close(); }

void Database::Fail(int code) const {
  std::string message = sqlite3_errmsg(db_);
  if (message.empty() || message == "not an error") message = sqlite3_errstr(code);
  throw Exception(path_ + ": " + message, ErrorKind::kDatabase, path_);
}

void Database::SetApplicationId(int32_t id) {
  Execute("PRAGMA application_id=" + std::to_string(id));
}

std::optional<int32_t> ReadApplicationId(const std::string& path) {
  // The header: a 16-byte magic text, then fields at fixed offsets, the
  // application identifier as a big-endian 32-bit integer at offset 68.
  static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
  constexpr size_t kIdOffset = 68;
  const int fd = OpenDescriptor(path, O_RDONLY);
  if (fd < 0) throw Exception(path + ": " + std::strerror(errno), ErrorKind::kFile, path);
  unsigned char header[kIdOffset + 4];
  size_t have = 0;
  while (have < sizeof header) {
    const ssize_t n = ::read(fd, header + have, sizeof header - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw Exception(path + ": " + std::strerror(error), ErrorKind::kFile, path);
    }
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (have < sizeof header || std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
    return std::nullopt;
  const uint32_t id = (uint32_t{header[kIdOffset]} << 24) | (uint32_t{header[kIdOffset + 1]} << 16) |
                      (uint32_t{header[kIdOffset + 2]} << 8) | uint32_t{header[kIdOffset + 3]};
  return static_cast<int32_t>(id);
}

void Database::Execute(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw Exception(path_ + ": " + message, ErrorKind::kDatabase, path_);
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

bool Database::InTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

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

Transaction::Transaction(Database& db) : db_(db), nested_(db.InTransaction()) {
  db_.Execute(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.Execute(nested_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
  } catch (...) {
    // A failed statement may already have ended the transaction.
  }
}

void Transaction::Commit() {
  db_.Execute(nested_ ? "RELEASE nested" : "COMMIT");
  open_ = false;
}

}  // namespace tolumbra::sqlite
