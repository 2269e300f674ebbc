// The least-recently-used cache of prepared statements behind
// Connection::prepare_cached. Internal to the SQLite layer.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace ombrel_library::sqlite {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { clear(); }

  // A cached statement for exactly this text, removed from the cache, or null.
  sqlite3_stmt* take(const std::string& sql);
  // Resets the statement and keeps it as the most recently used one.
  void give_back(sqlite3_stmt* stmt);
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  std::size_t capacity_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> entries_;  // most recent last
};

}  // namespace ombrel_library::sqlite
