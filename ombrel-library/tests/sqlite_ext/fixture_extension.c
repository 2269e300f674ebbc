/* A minimal SQLite run-time extension for the loader tests: it adds the SQL
   function ombrel_fixture_answer(), which returns 42. */
#include <sqlite3ext.h>
/* File-local, so two copies of this file can be loaded into one process. */
static const sqlite3_api_routines* sqlite3_api = 0;

static void answer(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (void)argc;
  (void)argv;
  sqlite3_result_int(context, 42);
}

int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  (void)error;
  SQLITE_EXTENSION_INIT2(api);
  return sqlite3_create_function(db, "ombrel_fixture_answer", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, 0, answer, 0, 0);
}
