// A check of config.toml text before it reaches the TOML library. The library
// trusts two things it is never promised by a file on disk: that a non-ASCII
// character outside a string or comment is one it has tables for (it reaches
// undefined behaviour otherwise), and that nesting is shallow enough for its
// recursion and for ours. This scan refuses both, in one linear pass that
// follows the lexical structure (strings, comments, keys, headers, arrays and
// inline tables) without validating the grammar: syntax errors are left to the
// parser, which stops at the first one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::config {

// The deepest a value may sit below the root: every key component and every
// array element counts one level, so `a.b = 1`, `a = {b = 1}` and `a = [1]`
// each reach level 2, and a header `[a.b]` opens a table at level 2
// (`[[a.b]]` its element at level 3).
inline constexpr std::size_t kMaxTomlNesting = 128;

// The reason given for a value or key past kMaxTomlNesting.
std::string toml_nesting_reason();

struct TomlTextFault {
  std::size_t line = 1;    // one-based
  std::size_t column = 1;  // one-based, in characters
  std::string reason;
};

// The first fault of the text: a non-ASCII character outside a string or
// comment, or right after a backslash or a line-ending backslash's blanks in
// a basic string ("unexpected character U+00E9 ..."), or a key component,
// header or value deeper than kMaxTomlNesting ("nesting deeper than 128
// levels"). None for text the parser may be given.
std::optional<TomlTextFault> check_toml_text(std::string_view text);

}  // namespace ombrel::config
