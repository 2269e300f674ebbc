// Table and column probes of the library database.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "sample_sources/library/errors.h"

namespace ombrel_library::sample_sources::library {

// Whether a table of this name exists (the name is bound, never formatted).
std::expected<bool, LibraryError> library_table_exists(LibraryDb& db, std::string_view table);

// The column names of a table; empty when it does not exist. A row whose name
// is not text is skipped; a failed step is an error rather than a partial set,
// since a migration deciding on a partial set would add or rebuild wrongly.
// Only the fixed table names of the schema may be passed: the name is part of
// the pragma's text.
std::expected<std::set<std::string>, LibraryError> library_table_columns(LibraryDb& db, std::string_view table);

}  // namespace ombrel_library::sample_sources::library
