/*
 * Wraps one SQLite prepared statement that a Statement owns and, on release, either finalizes or
 * hands back to the StatementCache it came from. Binders turn SQLite return codes into Error
 * values through check_bind and last_error, and named binds resolve the position first and then
 * reuse them. step and execute drive the statement, and the column readers check index and storage
 * class before reading, which needs a row from a step that returned true.
 */
#include "sqlite/statement.h"

#include <sqlite3.h>

#include <string>

#include "sqlite/statement_cache.h"
#include "support/utf8_text.h"

namespace ombrel_library::sqlite {

// Emptying the source makes its destructor's release return at once, so the statement is never
// finalized or given back twice.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), home_(other.home_) {
  other.stmt_ = nullptr;
  other.home_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old handle goes first or it would be lost unreleased; the self-check keeps release from
    // discarding the incoming statement.
    release();
    db_ = other.db_;
    stmt_ = other.stmt_;
    home_ = other.home_;
    other.stmt_ = nullptr;
    other.home_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { release(); }

// A cached statement goes to give_back, which resets it and clears its bindings; others are
// finalized. Cleared fields make a second call do nothing.
void Statement::release() {
  if (!stmt_) return;
  if (home_) {
    home_->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  home_ = nullptr;
}

Error Statement::last_error(int rc) const {
  const int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
  // The connection's last error belongs to this failure only when the codes agree.
  if (db_ && (ext & 0xFF) == (rc & 0xFF)) return sqlite_error(ext, sqlite3_errmsg(db_));
  // Reached when the primary codes differ, e.g. rc 5 (SQLITE_BUSY) against an extended code of
  // 2067, whose low byte is 19; a 19 against 2067 would take the connection's code and message
  // instead.
  return sqlite_error(rc);
}

std::expected<void, Error> Statement::check_bind(int rc) const {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(last_error(rc));
}

std::expected<void, Error> Statement::bind_int64(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, Error> Statement::bind_double(int index, double value) {
  return check_bind(sqlite3_bind_double(stmt_, index, value));
}

std::expected<void, Error> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to live through this call
  // and needs no terminating NUL.
  return check_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, Error> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

namespace {
std::expected<int, Error> parameter_index(sqlite3_stmt* stmt, std::string_view name) {
  // sqlite3_bind_parameter_index needs a NUL-terminated name including its prefix character, and
  // returns 0 for a name the statement lacks.
  const std::string n(name);
  const int index = sqlite3_bind_parameter_index(stmt, n.c_str());
  if (index == 0) return std::unexpected(layer_error(ErrorKind::InvalidParameterName, "Invalid parameter name: " + n));
  return index;
}
}  // namespace

std::expected<void, Error> Statement::bind_named(std::string_view name, std::int64_t value) {
  auto index = parameter_index(stmt_, name);
  if (!index) return std::unexpected(index.error());
  return bind_int64(*index, value);
}

std::expected<void, Error> Statement::bind_named(std::string_view name, std::string_view text) {
  auto index = parameter_index(stmt_, name);
  if (!index) return std::unexpected(index.error());
  return bind_text(*index, text);
}

std::expected<bool, Error> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is built from the connection before the reset; the reset then returns the statement
  // to its start so it can run again.
  Error e = last_error(rc);
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(e));
}

std::expected<std::int64_t, Error> Statement::execute() {
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
  }
  // Read before the reset, straight from the connection: the rows changed by its most recent
  // completed INSERT, UPDATE or DELETE.
  const std::int64_t changes = sqlite3_changes64(db_);
  sqlite3_reset(stmt_);
  return changes;
}

void Statement::reset() { sqlite3_reset(stmt_); }
void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

std::expected<void, Error> Statement::expect_parameter_count(int expected) const {
  const int have = parameter_count();
  if (have == expected) return {};
  return std::unexpected(layer_error(ErrorKind::InvalidParameterCount,
                                     "Wrong number of parameters passed to query. Got " + std::to_string(expected) +
                                         ", needed " + std::to_string(have)));
}

bool Statement::read_only() const { return sqlite3_stmt_readonly(stmt_) != 0; }
int Statement::column_count() const { return sqlite3_column_count(stmt_); }
std::string_view Statement::sql() const {
  const char* s = sqlite3_sql(stmt_);
  return s ? std::string_view(s) : std::string_view();
}

ColumnType Statement::column_type(int index) const {
  return static_cast<ColumnType>(sqlite3_column_type(stmt_, index));
}

namespace {
// "Real" follows SQLite's name for the Float class; "Unknown" covers a code outside 1 to 5.
const char* type_name(ColumnType t) {
  switch (t) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Float: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
  }
  return "Unknown";
}
}  // namespace

std::expected<void, Error> Statement::check_column(int index) const {
  // A statement with no result columns refuses every index; with three columns, 0 to 2 pass and 3
  // fails.
  if (index < 0 || index >= column_count()) {
    return std::unexpected(layer_error(ErrorKind::InvalidColumnIndex, "Invalid column index: " + std::to_string(index)));
  }
  return {};
}

// Reads stmt_, so it works only inside member functions; an unnamed column shows an empty name.
#define OMBREL_TYPE_ERROR(index, t)                                                                    \
  std::unexpected(layer_error(ErrorKind::InvalidColumnType,                                            \
                              "Invalid column type " + std::string(type_name(t)) + " at index: " +    \
                                  std::to_string(index) + ", name: " +                                \
                                  std::string(sqlite3_column_name(stmt_, index) ? sqlite3_column_name(stmt_, index) : "")))

std::expected<std::int64_t, Error> Statement::get_int64(int index) const {
  if (auto c = check_column(index); !c) return std::unexpected(c.error());
  const ColumnType t = column_type(index);
  if (t != ColumnType::Integer) return OMBREL_TYPE_ERROR(index, t);
  return sqlite3_column_int64(stmt_, index);
}

std::expected<std::optional<std::int64_t>, Error> Statement::get_optional_int64(int index) const {
  if (auto c = check_column(index); !c) return std::unexpected(c.error());
  const ColumnType t = column_type(index);
  if (t == ColumnType::Null) return std::optional<std::int64_t>();
  if (t != ColumnType::Integer) return OMBREL_TYPE_ERROR(index, t);
  return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<double, Error> Statement::get_double(int index) const {
  if (auto c = check_column(index); !c) return std::unexpected(c.error());
  const ColumnType t = column_type(index);
  // INTEGER is widened, e.g. 3 reads as 3.0; TEXT, BLOB and NULL are refused.
  if (t == ColumnType::Float || t == ColumnType::Integer) return sqlite3_column_double(stmt_, index);
  return OMBREL_TYPE_ERROR(index, t);
}

std::expected<std::string_view, Error> Statement::get_raw_text(int index) const {
  if (auto c = check_column(index); !c) return std::unexpected(c.error());
  const ColumnType t = column_type(index);
  if (t != ColumnType::Text) return OMBREL_TYPE_ERROR(index, t);
  // The pointer is fetched before the byte count so the count refers to this text; a null pointer
  // becomes an empty view.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  return std::string_view(data ? data : "", static_cast<std::size_t>(size));
}

std::expected<std::string, Error> Statement::get_text(int index) const {
  auto raw = get_raw_text(index);
  if (!raw) return std::unexpected(raw.error());
  // SQLite stores TEXT without checking its encoding, so the copy is made only for valid UTF-8.
  if (!support::utf8::is_valid(*raw)) {
    return std::unexpected(layer_error(ErrorKind::InvalidUtf8, "Invalid UTF-8 text at index: " + std::to_string(index)));
  }
  return std::string(*raw);
}

std::expected<std::optional<std::string>, Error> Statement::get_optional_text(int index) const {
  if (auto c = check_column(index); !c) return std::unexpected(c.error());
  // Tested first because get_text would report NULL as a type error, not an empty optional.
  if (column_type(index) == ColumnType::Null) return std::optional<std::string>();
  auto text = get_text(index);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

#undef OMBREL_TYPE_ERROR

}  // namespace ombrel_library::sqlite
