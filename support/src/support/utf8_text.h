// Small UTF-8 helpers for text that comes from outside (file names, database
// columns): validation and lossy conversion with U+FFFD replacement.
#pragma once

#include <string>
#include <string_view>

namespace support::utf8 {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart, as the Unicode standard recommends).
std::string lossy(std::string_view text);

// Decodes one code point at `pos` and advances `pos`. Returns -1 and advances
// by the length of the ill-formed subpart (at least 1) when the bytes there
// are not well-formed.
long decode_one(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `code`, which must be a Unicode scalar value.
void append(std::string& out, char32_t code);

}  // namespace support::utf8
