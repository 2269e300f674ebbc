// Parsing config.toml text into document values. The TOML library stays
// behind this one function: callers see only the document tree or the text
// of a syntax error.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/document.h"

namespace ombrel::config {

// Parses a TOML 1.0 document. Tables come out with their pairs in ascending
// byte order of the keys; a date-time becomes a string holding its TOML text.
// A syntax error gives "TOML parse error at line {}, column {}" (one-based),
// followed by the offending line (cut to 80 characters either side of the
// column), a marker under the offending span and the reason, on lines of
// their own. Text the library cannot be trusted with (see toml_scan.h) is
// refused in the same form before it reaches the library.
std::expected<DocTable, std::string> parse_toml_document(std::string_view text);

}  // namespace ombrel::config
