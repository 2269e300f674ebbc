// A prepared statement with bound parameters and typed column readers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "sqlite/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ombrel_library::sqlite {

class StatementCache;

// SQLite's storage classes (values as SQLite numbers them).
enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Finalizes the statement, or resets it and hands it back to the cache it
  // came from. Must run before the owning connection is destroyed.
  ~Statement();

  // Parameters are numbered from 1.
  std::expected<void, Error> bind_int64(int index, std::int64_t value);
  std::expected<void, Error> bind_double(int index, double value);
  std::expected<void, Error> bind_text(int index, std::string_view text);
  std::expected<void, Error> bind_null(int index);

  // bind() picks the storage class from the argument's type: integers (and
  // bool) as INTEGER, floating point as REAL, text as TEXT, an empty optional
  // or nullptr as NULL.
  template <class T>
  std::expected<void, Error> bind(int index, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
      return bind_null(index);
    } else if constexpr (std::is_integral_v<T>) {
      return bind_int64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      return bind_double(index, static_cast<double>(value));
    } else if constexpr (requires { typename T::value_type; value.has_value(); *value; } &&
                         !std::is_convertible_v<T, std::string_view>) {
      if (!value.has_value()) return bind_null(index);
      return bind(index, *value);
    } else {
      return bind_text(index, std::string_view(value));
    }
  }

  // Binds by name (":name", "?1", "$x"); InvalidParameterName when absent.
  std::expected<void, Error> bind_named(std::string_view name, std::int64_t value);
  std::expected<void, Error> bind_named(std::string_view name, std::string_view text);

  // Binds every argument in order, starting at parameter 1, after checking
  // that the statement has exactly that many parameters.
  template <class... Args>
  std::expected<void, Error> bind_all(const Args&... args) {
    if (auto r = expect_parameter_count(static_cast<int>(sizeof...(Args))); !r) return r;
    std::expected<void, Error> result;
    int index = 1;
    auto one = [&](const auto& arg) {
      if (result) result = bind(index, arg);
      ++index;
    };
    (one(args), ...);
    return result;
  }

  // Steps once: true when a row is available, false when the statement is done.
  std::expected<bool, Error> step();
  // Steps to the end, ignoring rows; returns the number of changed rows.
  std::expected<std::int64_t, Error> execute();
  // Resets to the start; bindings stay.
  void reset();
  void clear_bindings();

  int parameter_count() const;
  // InvalidParameterCount unless the statement has exactly `expected` parameters.
  std::expected<void, Error> expect_parameter_count(int expected) const;
  bool read_only() const;
  int column_count() const;
  std::string_view sql() const;

  // Column readers for the current row (index from 0). Wrong storage classes
  // are errors, never silent conversions.
  ColumnType column_type(int index) const;
  std::expected<std::int64_t, Error> get_int64(int index) const;
  std::expected<std::optional<std::int64_t>, Error> get_optional_int64(int index) const;
  std::expected<double, Error> get_double(int index) const;
  std::expected<std::string, Error> get_text(int index) const;
  std::expected<std::optional<std::string>, Error> get_optional_text(int index) const;
  // A text column's bytes without the UTF-8 check and without copying; valid
  // until the next step or reset.
  std::expected<std::string_view, Error> get_raw_text(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  friend class Connection;
  friend class StatementCache;
  Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* home) : db_(db), stmt_(stmt), home_(home) {}
  Error last_error(int rc) const;
  std::expected<void, Error> check_bind(int rc) const;
  std::expected<void, Error> check_column(int index) const;
  void release();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  StatementCache* home_ = nullptr;
};

}  // namespace ombrel_library::sqlite
