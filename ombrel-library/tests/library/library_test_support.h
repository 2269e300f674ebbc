// Shared by the library database tests: an application directory of the
// test's own (thread-scoped) and direct SQLite access to its library.db.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_dirs/resolution.h"
#include "sqlite/connection.h"
#include "testing/temp_dir.h"

namespace library_test {

// A fresh application directory for the calling thread while it lives.
struct AppDir {
  ombrel_testing::TempDir dir;
  ombrel_library::app_dirs::ScopedThreadOverrides overrides{std::nullopt, std::nullopt, dir.path()};

  std::filesystem::path db_path() const { return dir / "library.db"; }
};

inline ombrel_library::sqlite::Connection open_file(const std::filesystem::path& path) {
  auto c = ombrel_library::sqlite::Connection::open(
      path, ombrel_library::sqlite::kOpenReadWrite | ombrel_library::sqlite::kOpenCreate);
  if (!c) throw std::runtime_error(c.error().message);
  return std::move(*c);
}

inline void exec(ombrel_library::sqlite::Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  ASSERT_TRUE(r) << sql << ": " << r.error().message;
}

// Every row of a query, its columns joined with "|" (NULL as "<null>").
inline std::vector<std::string> rows(ombrel_library::sqlite::Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = c.prepare(sql);
  EXPECT_TRUE(stmt) << sql << ": " << (stmt ? "" : stmt.error().message);
  if (!stmt) return out;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row) << sql;
    if (!row || !*row) break;
    std::string line;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0) line += "|";
      const unsigned char* text = sqlite3_column_text(stmt->handle(), i);
      line += text ? std::string(reinterpret_cast<const char*>(text)) : std::string("<null>");
    }
    out.push_back(line);
  }
  return out;
}

inline std::vector<std::string> columns(ombrel_library::sqlite::Connection& c, const std::string& table) {
  return rows(c, "SELECT name FROM pragma_table_info('" + table + "')");
}

}  // namespace library_test
