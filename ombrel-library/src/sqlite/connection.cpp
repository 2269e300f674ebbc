/*
 * Wraps one SQLite handle. open switches URI names off once per process, makes the path absolute,
 * opens it with the caller's flags and turns on extended result codes so errors carry them. There
 * are three ways to run statements: prepare takes exactly one statement, prepare_cached reuses
 * statements keyed by their text from the connection's StatementCache, and execute_batch runs many
 * statements in turn. A Transaction sends BEGIN, COMMIT and ROLLBACK through execute_batch and
 * keeps a pointer to its Connection, so the connection must outlive it; one that is destroyed
 * uncommitted rolls back.
 */
#include "sqlite/connection.h"

#include <sqlite3.h>

#include <cctype>
#include <mutex>
#include <system_error>

#include "sqlite/statement_cache.h"

namespace ombrel_library::sqlite {

void initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Must come before SQLite initializes itself; with URI names off a path
    // such as "file:x?mode=memory" is opened as the file of that name.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    sqlite3_initialize();
  });
}

struct Connection::Impl {
  sqlite3* db = nullptr;
  std::filesystem::path path;
  StatementCache cache{kDefaultStatementCacheCapacity};

  ~Impl() {
    // The cache is emptied before the handle closes, because the statements it holds were prepared
    // on this handle.
    cache.clear();
    if (db) sqlite3_close_v2(db);
  }

  // The handle's extended code and message are used only when their primary code (the low byte)
  // matches rc; otherwise they belong to another call, and only rc with SQLite's generic text is
  // reported. For example, rc SQLITE_BUSY (5) with extended 517 matches, since 517 & 0xFF is 5.
  Error last_error(int rc) const {
    const int ext = sqlite3_extended_errcode(db);
    if ((ext & 0xFF) == (rc & 0xFF)) return sqlite_error(ext, sqlite3_errmsg(db));
    return sqlite_error(rc);
  }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, Error> Connection::open(const std::filesystem::path& path, int flags) {
  initialize();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // If the path cannot be made absolute, it is opened as given.
  if (ec) absolute = path;
  auto impl = std::make_unique<Impl>();
  impl->path = absolute;
  const int rc = sqlite3_open_v2(absolute.c_str(), &impl->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still return a handle. Impl's destructor closes it when impl goes out of
    // scope on this return.
    Error e = impl->db ? impl->last_error(rc) : sqlite_error(rc);
    return std::unexpected(std::move(e));
  }
  sqlite3_extended_result_codes(impl->db, 1);
  return Connection(std::move(impl));
}

namespace {
// Accepts whitespace, "--" line comments, block comments and semicolons; for example, "; -- end\n"
// counts as blank. An unterminated block comment runs to the end and also counts as blank.
bool only_blank(const char* p) {
  // Whitespace and SQL comments may follow the last statement.
  while (*p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
      if (*p) p += 2;
    } else if (*p == ';') {
      ++p;
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

// A NUL-terminated copy lets prepare read with length -1 and hand back `next`. Rows produced by
// any statement are stepped through and discarded. Statements that ran before a failing one stay
// applied.
std::expected<void, Error> Connection::execute_batch(std::string_view sql) {
  const std::string text(sql);
  const char* tail = text.c_str();
  while (*tail) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(impl_->db, tail, -1, &stmt, &next);
    if (rc != SQLITE_OK) return std::unexpected(impl_->last_error(rc));
    tail = next;
    if (!stmt) continue;  // whitespace or a comment
    do {
      rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
      Error e = impl_->last_error(rc);
      sqlite3_finalize(stmt);
      return std::unexpected(std::move(e));
    }
    sqlite3_finalize(stmt);
  }
  return {};
}

std::expected<Statement, Error> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const std::string text(sql);
  // The byte count includes the terminating NUL, which SQLite takes as the end of the text.
  const int rc = sqlite3_prepare_v2(impl_->db, text.c_str(), static_cast<int>(text.size()) + 1, &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(impl_->last_error(rc));
  if (!stmt) {
    return std::unexpected(sqlite_error(SQLITE_MISUSE, "Statement text holds no statement"));
  }
  // The statement is wrapped before the check below, so on the error return it is left inside a
  // Statement that goes out of scope.
  Statement result(impl_->db, stmt, nullptr);
  if (tail && !only_blank(tail)) {
    return std::unexpected(layer_error(ErrorKind::MultipleStatements, "Multiple statements provided"));
  }
  return result;
}

std::expected<Statement, Error> Connection::prepare_cached(std::string_view sql) {
  const std::string key(sql);
  // take gives back a statement cached under exactly this text, or null.
  if (sqlite3_stmt* stmt = impl_->cache.take(key)) return Statement(impl_->db, stmt, &impl_->cache);
  // A fresh statement that goes back under its own text.
  auto prepared = prepare(sql);
  if (!prepared) return prepared;
  if (prepared->sql() != key) return prepared;  // a text with trailing blanks is not cached
  // The handle moves out of the uncached Statement into one tied to the cache; nulling stmt_ keeps
  // the first Statement from touching it again.
  sqlite3_stmt* stmt = prepared->stmt_;
  prepared->stmt_ = nullptr;
  return Statement(impl_->db, stmt, &impl_->cache);
}

std::expected<void, Error> Connection::pragma_update(std::string_view name, std::int64_t value) {
  const std::string sql = "PRAGMA " + std::string(name) + " = " + std::to_string(value);
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto r = stmt->execute();
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<std::int64_t, Error> Connection::query_int64(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  // The query must have no parameters. Only the first row is read, and any further rows are
  // ignored.
  if (auto p = stmt->expect_parameter_count(0); !p) return std::unexpected(p.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(layer_error(ErrorKind::NoRows, "Query returned no rows"));
  return stmt->get_int64(0);
}

// These counters read the handle's state after its most recent statement.
std::int64_t Connection::changes() const { return sqlite3_changes64(impl_->db); }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(impl_->db); }
bool Connection::is_autocommit() const { return sqlite3_get_autocommit(impl_->db) != 0; }
const std::filesystem::path& Connection::path() const { return impl_->path; }
sqlite3* Connection::handle() const { return impl_->db; }

// --- Transaction -------------------------------------------------------------

std::expected<Transaction, Error> Transaction::begin(Connection& connection, TransactionBehavior behavior) {
  const char* sql = behavior == TransactionBehavior::Immediate   ? "BEGIN IMMEDIATE"
                    : behavior == TransactionBehavior::Exclusive ? "BEGIN EXCLUSIVE"
                                                                 : "BEGIN DEFERRED";
  if (auto r = connection.execute_batch(sql); !r) return std::unexpected(r.error());
  return Transaction(connection);
}

// The moved-from transaction becomes inactive, so only one of the two ever rolls back.
Transaction::Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
  other.connection_ = nullptr;
}

Transaction::~Transaction() { end_quietly(); }

void Transaction::end_quietly() {
  if (!connection_) return;
  // When the connection is already in autocommit, the transaction has ended (for example, after a
  // successful COMMIT), so no ROLLBACK is sent. Any failure here is ignored.
  if (!connection_->is_autocommit()) (void)connection_->execute_batch("ROLLBACK");
  connection_ = nullptr;
}

std::expected<void, Error> Transaction::commit() {
  if (!connection_) return {};
  auto r = connection_->execute_batch("COMMIT");
  end_quietly();  // still inside the transaction only when COMMIT failed
  return r;
}

std::expected<void, Error> Transaction::rollback() {
  if (!connection_) return {};
  std::expected<void, Error> r;
  // connection_ is cleared even when ROLLBACK fails, so the destructor does not try again.
  if (!connection_->is_autocommit()) r = connection_->execute_batch("ROLLBACK");
  connection_ = nullptr;
  return r;
}

}  // namespace ombrel_library::sqlite
