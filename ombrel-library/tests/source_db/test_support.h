// Helpers shared by the source database tests: temporary folders, scoped
// environment variables and small SQLite shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sqlite/connection.h"
#include "testing/temp_dir.h"

namespace test_support {

using TempDir = ombrel_testing::TempDir;

// Sets (or, with nullopt, unsets) a variable and restores it afterwards.
class EnvGuard {
 public:
  // The earlier value is recorded before anything changes, so the destructor can put it back. old_
  // stays empty when the variable was unset, and the destructor then unsets it rather than setting
  // an empty value.
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // Copying is deleted so each variable has exactly one guard restoring it; a copy would restore
  // the same variable a second time.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The open failure is recorded with ADD_FAILURE rather than ASSERT, because gtest's ASSERT macros
// can only be used in functions returning void.
inline ombrel_library::sqlite::Connection open_rw(const std::filesystem::path& p) {
  auto c = ombrel_library::sqlite::Connection::open(
      p, ombrel_library::sqlite::kOpenReadWrite | ombrel_library::sqlite::kOpenCreate);
  if (!c) ADD_FAILURE() << c.error().message;
  return std::move(*c);
}

inline void exec(ombrel_library::sqlite::Connection& c, const std::string& sql) {
  auto r = c.execute_batch(sql);
  // ASSERT_TRUE returns only from this helper, so the calling test goes on after a failed batch;
  // the failure is still recorded on the test.
  ASSERT_TRUE(r) << sql << ": " << r.error().message;
}

inline std::int64_t query_int(ombrel_library::sqlite::Connection& c, const std::string& sql) {
  auto r = c.query_int64(sql);
  EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().message);
  // -1 marks a failed query, so comparisons against counts or other expected values then fail
  // visibly.
  return r ? *r : -1;
}

// The texts of column 0 of every row.
inline std::vector<std::string> query_texts(ombrel_library::sqlite::Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = c.prepare(sql);
  EXPECT_TRUE(stmt) << sql;
  if (!stmt) return out;
  while (true) {
    auto row = stmt->step();
    EXPECT_TRUE(row);
    // Either a step error or a step that reports no further row ends the loop.
    if (!row || !*row) break;
    auto text = stmt->get_optional_text(0);
    // A NULL cell becomes the text "<null>", so the row still appears and positions in the vector
    // match the rows.
    out.push_back(text && *text ? **text : std::string("<null>"));
  }
  return out;
}

inline std::vector<std::string> column_names(ombrel_library::sqlite::Connection& c, const std::string& table) {
  std::vector<std::string> out;
  auto stmt = c.prepare("PRAGMA table_info(" + table + ")");
  while (stmt && *stmt->step()) out.push_back(*stmt->get_text(1));
  return out;
}

}  // namespace test_support
