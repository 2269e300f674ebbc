/*
 * Builds both forms of a tag label: the pieces between White_Space runs joined by single spaces,
 * then a copy with only ASCII A–Z lowered. "  Dark  KICK " gives "Dark KICK" and "dark kick".
 */
#include "sample_sources/db/tags.h"

#include "sample_sources/db/text.h"

namespace ombrel_library::sample_sources::db {

std::expected<NormalizedTagLabel, SourceDbError> normalize_tag_label(std::string_view label) {
  NormalizedTagLabel result;
  for (std::string_view word : split_unicode_white_space(label)) {
    if (!result.display_label.empty()) result.display_label += ' ';
    result.display_label += word;
  }
  if (result.display_label.empty()) return std::unexpected(SourceDbError::empty_tag_label());
  result.normalized_text = result.display_label;
  for (char& c : result.normalized_text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace ombrel_library::sample_sources::db
