// Small text helpers shared by the environment readers: UTF-8 validity,
// trimming by the Unicode White_Space property, ASCII case folding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

struct Utf8Char {
  char32_t code;
  std::size_t length;  // bytes, 1 to 4
};

// The first UTF-8 sequence of `text`; nullopt when it is empty or malformed
// (overlong forms, surrogates and values above U+10FFFF are malformed).
std::optional<Utf8Char> decode_utf8(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space
// property (ASCII blanks, NEL, NBSP, the U+2000 spaces, line and paragraph
// separators, ideographic space, ...). Bytes that are not valid UTF-8 are
// never trimmed.
std::string_view trim_unicode_whitespace(std::string_view text);

// ASCII letters lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Equal when compared without regard to ASCII letter case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace support
