/*
 * Keeps reset statements in a vector ordered oldest first, hands one out by exact SQL text and
 * evicts from the front once give_back exceeds the capacity.
 */
#include "sqlite/statement_cache.h"

#include <sqlite3.h>

namespace ombrel_library::sqlite {

sqlite3_stmt* StatementCache::take(const std::string& sql) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == sql) {
      sqlite3_stmt* stmt = it->second;
      // std::next(it).base() is the forward iterator to the element it points at.
      entries_.erase(std::next(it).base());
      return stmt;
    }
  }
  return nullptr;
}

void StatementCache::give_back(sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // Capacity 0 disables caching.
  if (capacity_ == 0) {
    sqlite3_finalize(stmt);
    return;
  }
  const char* sql = sqlite3_sql(stmt);
  entries_.emplace_back(sql ? sql : "", stmt);
  while (entries_.size() > capacity_) {
    sqlite3_finalize(entries_.front().second);
    entries_.erase(entries_.begin());
  }
}

void StatementCache::clear() {
  for (auto& [sql, stmt] : entries_) sqlite3_finalize(stmt);
  entries_.clear();
}

}  // namespace ombrel_library::sqlite
