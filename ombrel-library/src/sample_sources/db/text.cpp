/*
 * Classifies and reshapes UTF-8 text one code point at a time. Each walk decodes one unit with
 * support::utf8::decode_one, which advances the byte offset, and asks is_unicode_white_space about
 * that unit. The trim and split results are views into the caller's text and live only as long as
 * it does, while unicode_lowercase builds a new string.
 */
#include "sample_sources/db/text.h"

#include <utf8proc.h>

#include "support/utf8_text.h"

namespace ombrel_library::sample_sources::db {

bool is_unicode_white_space(long cp) {
  // A negative value marks an ill-formed unit from the decoder, and such a unit never counts as
  // space.
  if (cp < 0) return false;
  // Tab through carriage return, and NEL, are control characters outside the Z categories, so they
  // are listed by value.
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85) return true;
  // No other ASCII code point is White_Space, which spares the category lookup.
  if (cp < 0x80) return false;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

namespace {
// Walks `text` and calls `fn(start, end, is_space)` for each code point (an
// ill-formed byte run counts as one non-space unit).
template <class Fn>
void for_each_unit(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const long cp = support::utf8::decode_one(text, pos);
    fn(start, pos, is_unicode_white_space(cp));
  }
}
}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t first = std::string_view::npos, last = 0;
  for_each_unit(text, [&](std::size_t start, std::size_t end, bool space) {
    if (space) return;
    if (first == std::string_view::npos) first = start;
    last = end;
  });
  if (first == std::string_view::npos) return {};
  // last is the end of the last non-space unit: " ab " gives first 1 and last 3, so the result is
  // "ab".
  return text.substr(first, last - first);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = std::string_view::npos;
  for_each_unit(text, [&](std::size_t start, std::size_t, bool space) {
    if (space) {
      if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = std::string_view::npos;
    } else if (piece_start == std::string_view::npos) {
      piece_start = start;
    }
  });
  // A piece that runs to the end of the text has no closing space to flush it.
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string unicode_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const long cp = support::utf8::decode_one(text, pos);
    if (cp < 0) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    const utf8proc_int32_t lower = utf8proc_tolower(static_cast<utf8proc_int32_t>(cp));
    utf8proc_uint8_t buf[4];
    // utf8proc_encode_char writes one to four bytes and returns how many, so only those bytes are
    // appended.
    const auto n = utf8proc_encode_char(lower, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace ombrel_library::sample_sources::db
