#include "sample_sources/library/schema_checks.h"

#include <string>

namespace ombrel_library::sample_sources::library {

std::expected<bool, LibraryError> library_table_exists(LibraryDb& db, std::string_view table) {
  auto stmt = db.connection.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name=?1");
  if (!stmt) return std::unexpected(LibraryError::query_failed(stmt.error()));
  if (auto b = stmt->bind_text(1, table); !b) return std::unexpected(LibraryError::query_failed(b.error()));
  // One step is enough: it yields true when a matching row exists and false when the query returns
  // none.
  auto row = stmt->step();
  if (!row) return std::unexpected(LibraryError::query_failed(row.error()));
  return *row;
}

std::expected<std::set<std::string>, LibraryError> library_table_columns(LibraryDb& db, std::string_view table) {
  auto stmt = db.connection.prepare("PRAGMA table_info(" + std::string(table) + ")");
  if (!stmt) return std::unexpected(LibraryError::query_failed(stmt.error()));
  std::set<std::string> columns;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(LibraryError::query_failed(row.error()));
    // step yields false once the last row is passed.
    if (!*row) break;
    // Column 1 of each table_info row holds the column name.
    if (auto name = stmt->get_text(1)) columns.insert(std::move(*name));
  }
  return columns;
}

}  // namespace ombrel_library::sample_sources::library
