/*
 * sqlite_error splits rc into its primary code (the low byte) and its extended code and uses
 * SQLite's text for rc when no message is given; layer_error sets only kind and message, leaving
 * both codes 0.
 */
#include "sqlite/error.h"

#include <sqlite3.h>

namespace ombrel_library::sqlite {

Error sqlite_error(int rc, std::string message) {
  Error e;
  e.kind = ErrorKind::Sqlite;
  e.code = rc & 0xFF;
  e.extended_code = rc;
  e.message = message.empty() ? std::string(sqlite3_errstr(rc)) : std::move(message);
  return e;
}

Error layer_error(ErrorKind kind, std::string message) {
  Error e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

}  // namespace ombrel_library::sqlite
