/*
 * Decodes one UTF-8 sequence at a time with strict checks, and builds validation and whitespace
 * trimming on top of that decoder. Trimming walks forward from the front. From the back, it first
 * finds where the last sequence starts and then decodes it, so a malformed byte at either end
 * stops trimming on that side. The two ASCII case helpers work byte by byte on 'A' to 'Z' only and
 * do not use the decoder.
 */
#include "support/text.h"

#include <cstdint>
#include <optional>

namespace support {

namespace {

using Decoded = Utf8Char;

// The lead byte gives the sequence length, its payload bits and the smallest code point that
// length may hold. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 with length 2. C0 AF gives
// 0x2F, which is below that length's minimum of 0x80, so the overlong form is rejected.
std::optional<Decoded> decode_one(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t len = 0;
  char32_t code = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the view is reported as malformed instead of being read
  // past the end.
  if (s.size() < len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, len};
}

// The range 0x09 to 0x0D takes in tab, line feed, vertical tab, form feed and carriage return in
// one test.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the UTF-8 sequence that ends at `end` (exclusive), or 0.
std::size_t last_sequence_length(std::string_view s) {
  // Steps back over at most three continuation bytes to reach a non-continuation byte, then
  // accepts only if decoding from there ends exactly at the end of the view. For "a" followed by a
  // lone 82: len 1 sees 82, len 2 sees 'a', and decoding "a\x82" gives length 1, not 2, so the
  // result is 0.
  for (std::size_t len = 1; len <= 4 && len <= s.size(); ++len) {
    const auto b = static_cast<unsigned char>(s[s.size() - len]);
    if ((b & 0xC0) != 0x80) {
      auto d = decode_one(s.substr(s.size() - len));
      return d && d->length == len ? len : 0;
    }
  }
  return 0;
}

}  // namespace

std::optional<Utf8Char> decode_utf8(std::string_view text) { return decode_one(text); }

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    auto d = decode_one(text);
    if (!d) return false;
    text.remove_prefix(d->length);
  }
  return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  while (!text.empty()) {
    auto d = decode_one(text);
    if (!d || !is_white_space(d->code)) break;
    text.remove_prefix(d->length);
  }
  while (!text.empty()) {
    const std::size_t len = last_sequence_length(text);
    if (len == 0) break;
    auto d = decode_one(text.substr(text.size() - len));
    // d holds a value here because last_sequence_length returns a nonzero length only after this
    // same decode has succeeded.
    if (!is_white_space(d->code)) break;
    text.remove_suffix(len);
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace support
