// A SQLite connection: opening with explicit flags, batches, single
// statements, a small cache of prepared statements and pragma helpers.
//
// URI file names are switched off process-wide before the first connection is
// opened, and paths are always opened in absolute form, so a folder named
// "file:..." is a plain path and never a URI with options.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "sqlite/error.h"
#include "sqlite/statement.h"

struct sqlite3;

namespace ombrel_library::sqlite {

// SQLite's open flags used here.
inline constexpr int kOpenReadOnly = 0x00000001;   // SQLITE_OPEN_READONLY
inline constexpr int kOpenReadWrite = 0x00000002;  // SQLITE_OPEN_READWRITE
inline constexpr int kOpenCreate = 0x00000004;     // SQLITE_OPEN_CREATE

inline constexpr std::size_t kDefaultStatementCacheCapacity = 16;

// Configures SQLite once per process (URI file names off) and initializes it.
// Called by Connection::open; harmless to call again.
void initialize();

class Connection {
 public:
  // Opens `path` (made absolute) with exactly `flags`.
  static std::expected<Connection, Error> open(const std::filesystem::path& path, int flags);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `sql` in order; stops at the first error.
  std::expected<void, Error> execute_batch(std::string_view sql);
  // Prepares exactly one statement (MultipleStatements when text follows it).
  std::expected<Statement, Error> prepare(std::string_view sql);
  // Like prepare, through the connection's statement cache: the statement
  // goes back to the cache (reset, bindings cleared) when it is destroyed.
  std::expected<Statement, Error> prepare_cached(std::string_view sql);
  // Prepares, binds the arguments and runs a statement; returns the changes.
  template <class... Args>
  std::expected<std::int64_t, Error> execute(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return std::unexpected(b.error());
    return stmt->execute();
  }
  // "PRAGMA name = value" as a single statement.
  std::expected<void, Error> pragma_update(std::string_view name, std::int64_t value);
  // The first column of the first row of a parameterless query, as an integer.
  std::expected<std::int64_t, Error> query_int64(std::string_view sql);

  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // True outside an explicit transaction.
  bool is_autocommit() const;
  const std::filesystem::path& path() const;
  sqlite3* handle() const;

 private:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// How a transaction takes its locks.
enum class TransactionBehavior { Deferred, Immediate, Exclusive };

// An open transaction that is rolled back unless committed.
class Transaction {
 public:
  static std::expected<Transaction, Error> begin(Connection& connection,
                                                 TransactionBehavior behavior = TransactionBehavior::Deferred);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // COMMIT. When it fails and the connection is still inside the
  // transaction, the transaction is rolled back (that failure ignored).
  std::expected<void, Error> commit();
  // ROLLBACK now (its failure is returned); a no-op once ended.
  std::expected<void, Error> rollback();
  bool active() const { return connection_ != nullptr; }
  Connection& connection() const { return *connection_; }

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  void end_quietly();
  Connection* connection_ = nullptr;
};

}  // namespace ombrel_library::sqlite
