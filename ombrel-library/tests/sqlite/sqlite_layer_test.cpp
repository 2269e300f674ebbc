/*
 * Tests the thin SQLite wrapper directly: opening a path, and preparing and stepping statements
 * with strict type checks. It also covers the statement cache and transactions that roll back on
 * scope exit. The last test maps wrapper errors onto SourceDbErrorKind and their display text.
 * Each test opens its own database file in a fresh TempDir, so no state passes between tests.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "sample_sources/db/errors.h"
#include "source_db/test_support.h"
#include "sqlite/connection.h"

namespace {

using namespace ombrel_library;
using sample_sources::db::map_sqlite_error;
using sample_sources::db::source_db_error_display;
using sample_sources::db::SourceDbErrorKind;
using test_support::TempDir;

TEST(SqliteLayer, FolderNamedLikeAUriStaysAPath) {
  TempDir dir;
  // As a URI this would be an in-memory database that loses every write.
  const auto folder = dir / "file:kits?mode=memory&cache=shared";
  std::filesystem::create_directories(folder);
  const auto db_path = folder / "x.db";
  {
    auto c = test_support::open_rw(db_path);
    test_support::exec(c, "CREATE TABLE t(v); INSERT INTO t VALUES (42);");
  }
  // The file exists on disk and a new connection still reads 42, which an in-memory database would
  // not give.
  ASSERT_TRUE(std::filesystem::is_regular_file(db_path));
  auto c = test_support::open_rw(db_path);
  EXPECT_EQ(test_support::query_int(c, "SELECT v FROM t"), 42);
}

TEST(SqliteLayer, StatementsCheckParametersAndColumnTypes) {
  TempDir dir;
  auto c = test_support::open_rw(dir / "t.db");
  test_support::exec(c, "CREATE TABLE t(i, s); INSERT INTO t VALUES (7, 'seven'), ('x', NULL), (NULL, X'FF');");

  // prepare fails with MultipleStatements when a second statement follows the first; a trailing
  // semicolon and comment are accepted.
  auto multi = c.prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(multi);
  EXPECT_EQ(multi.error().kind, sqlite::ErrorKind::MultipleStatements);
  EXPECT_TRUE(c.prepare("SELECT 1;  -- trailing comment\n"));

  auto stmt = c.prepare("SELECT i, s FROM t WHERE rowid >= ?1 ORDER BY rowid");
  ASSERT_TRUE(stmt);
  // Two values for a statement with one parameter are refused; binding the right count afterwards
  // still succeeds.
  auto wrong_count = stmt->bind_all(1, 2);
  ASSERT_FALSE(wrong_count);
  EXPECT_EQ(wrong_count.error().kind, sqlite::ErrorKind::InvalidParameterCount);
  ASSERT_TRUE(stmt->bind_all(1));

  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->get_int64(0), 7);
  EXPECT_EQ(*stmt->get_text(1), "seven");
  // Each getter checks the stored type: integer 7 is not readable as text, text "x" is not
  // readable as an integer, and NULL only through the optional getters.
  EXPECT_EQ(stmt->get_text(0).error().kind, sqlite::ErrorKind::InvalidColumnType);  // no silent conversion
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->get_int64(0).error().kind, sqlite::ErrorKind::InvalidColumnType);  // text in an integer column
  EXPECT_EQ(*stmt->get_optional_text(1), std::nullopt);
  EXPECT_EQ(stmt->get_int64(1).error().kind, sqlite::ErrorKind::InvalidColumnType);  // NULL is not an integer
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(*stmt->get_optional_int64(0), std::nullopt);
  EXPECT_EQ(stmt->get_text(1).error().kind, sqlite::ErrorKind::InvalidColumnType);
  // Index 5 lies beyond the two result columns.
  EXPECT_EQ(stmt->get_int64(5).error().kind, sqlite::ErrorKind::InvalidColumnIndex);
  // After the three rows, step reports no further row.
  EXPECT_FALSE(*stmt->step());

  // The blob bytes are not valid UTF-8 once cast to text, so get_text refuses them.
  auto bad_utf8 = c.prepare("SELECT CAST(X'C328' AS TEXT)");
  ASSERT_TRUE(*bad_utf8->step());
  EXPECT_EQ(bad_utf8->get_text(0).error().kind, sqlite::ErrorKind::InvalidUtf8);

  auto named = c.prepare("SELECT :a");
  // Binding to a name the statement does not contain is an error, not a silent no-op.
  EXPECT_EQ(named->bind_named(":b", 1).error().kind, sqlite::ErrorKind::InvalidParameterName);
}

TEST(SqliteLayer, CachedStatementsAreReusedWithFreshBindings) {
  TempDir dir;
  auto c = test_support::open_rw(dir / "t.db");
  sqlite3_stmt* first = nullptr;
  {
    auto stmt = c.prepare_cached("SELECT ?1");
    ASSERT_TRUE(stmt);
    first = stmt->handle();
    ASSERT_TRUE(stmt->bind_all(5));
    ASSERT_TRUE(*stmt->step());  // left mid-way: the cache resets it
  }
  auto again = c.prepare_cached("SELECT ?1");
  ASSERT_TRUE(again);
  // The same handle shows the cached statement was reused rather than prepared again.
  EXPECT_EQ(again->handle(), first);
  ASSERT_TRUE(*again->step());
  // Stepping without a new bind yields NULL for ?1, so the earlier 5 did not carry over into the
  // reuse.
  EXPECT_EQ(again->column_type(0), sqlite::ColumnType::Null);  // bindings were cleared
}

TEST(SqliteLayer, TransactionsRollBackUnlessCommitted) {
  TempDir dir;
  auto c = test_support::open_rw(dir / "t.db");
  test_support::exec(c, "CREATE TABLE t(v)");
  {
    // The scope ends without commit, so the insert is rolled back and the connection returns to
    // autocommit.
    auto tx = sqlite::Transaction::begin(c, sqlite::TransactionBehavior::Immediate);
    ASSERT_TRUE(tx);
    test_support::exec(c, "INSERT INTO t VALUES (1)");
  }
  EXPECT_TRUE(c.is_autocommit());
  EXPECT_EQ(test_support::query_int(c, "SELECT count(*) FROM t"), 0);
  {
    auto tx = sqlite::Transaction::begin(c);
    test_support::exec(c, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(test_support::query_int(c, "SELECT count(*) FROM t"), 1);
}

TEST(SqliteLayer, ErrorsMapOntoSourceDbErrors) {
  TempDir dir;
  const auto path = dir / "t.db";
  auto holder = test_support::open_rw(path);
  // WAL mode lets the second connection read while the first holds the write lock.
  test_support::exec(holder, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES (1);");
  auto other = test_support::open_rw(path);

  // Busy: another connection holds the write lock and we do not wait.
  {
    auto tx = sqlite::Transaction::begin(holder, sqlite::TransactionBehavior::Immediate);
    ASSERT_TRUE(tx);
    auto busy = other.execute_batch("BEGIN IMMEDIATE");
    ASSERT_FALSE(busy);
    // Extended code 5 is plain SQLITE_BUSY, which maps to Busy with the retry message.
    EXPECT_EQ(busy.error().extended_code, 5);
    const auto mapped = map_sqlite_error(busy.error());
    EXPECT_EQ(mapped.kind, SourceDbErrorKind::Busy);
    EXPECT_EQ(source_db_error_display(mapped), "Database is busy, please retry");
  }

  // Locked: a table dropped while a statement of the same connection reads it.
  auto reader = other.prepare("SELECT v FROM t");
  ASSERT_TRUE(*reader->step());
  auto locked = other.execute_batch("DROP TABLE t");
  ASSERT_FALSE(locked);
  // Code 6 is SQLITE_LOCKED; unlike busy it maps to QueryFailed, with SQLite's own message
  // appended.
  EXPECT_EQ(locked.error().code, 6);
  const auto mapped = map_sqlite_error(locked.error());
  EXPECT_EQ(mapped.kind, SourceDbErrorKind::QueryFailed);
  EXPECT_EQ(source_db_error_display(mapped), "Database query failed: " + locked.error().message);
  // Resetting the reader ends its pending read on t.
  reader->reset();

  // Errors raised by the wrapper itself map by kind: multiple statements and a bad parameter name
  // become UnexpectedResult, a column type mismatch becomes QueryFailed.
  EXPECT_EQ(map_sqlite_error(other.prepare("SELECT 1; SELECT 2").error()).kind, SourceDbErrorKind::UnexpectedResult);
  EXPECT_EQ(map_sqlite_error(sqlite::layer_error(sqlite::ErrorKind::InvalidParameterName, "x")).kind,
            SourceDbErrorKind::UnexpectedResult);
  EXPECT_EQ(map_sqlite_error(sqlite::layer_error(sqlite::ErrorKind::InvalidColumnType, "x")).kind,
            SourceDbErrorKind::QueryFailed);
}

}  // namespace
