// Errors of the SQLite layer: failures reported by SQLite itself (with their
// result codes and SQLite's message) and the layer's own misuse checks.
#pragma once

#include <string>

namespace ombrel_library::sqlite {

enum class ErrorKind {
  Sqlite,                // SQLite returned an error result code
  InvalidParameterName,  // a named parameter the statement does not have
  StatementNotReadOnly,  // a read-only statement was required
  MultipleStatements,    // one statement was expected, the text holds more
  InvalidParameterCount, // the statement has a different number of parameters
  InvalidColumnType,     // a column holds another storage class than asked for
  InvalidUtf8,           // a text column is not valid UTF-8
  InvalidColumnIndex,    // a column index outside the result row
  NoRows,                // a query that must return a row returned none
};

struct Error {
  ErrorKind kind = ErrorKind::Sqlite;
  int code = 0;           // primary result code (kind Sqlite), else 0
  int extended_code = 0;  // extended result code (kind Sqlite), else 0
  std::string message;    // display text

  const std::string& display() const { return message; }
};

// An error of kind Sqlite for the result code `rc`, with SQLite's text for the
// code when no message is given.
Error sqlite_error(int rc, std::string message = {});
Error layer_error(ErrorKind kind, std::string message);

}  // namespace ombrel_library::sqlite
