// Tag labels: the display label (words joined by single spaces) and the
// normalized text that identifies a tag in `source_tags`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sample_sources/db/errors.h"

namespace ombrel_library::sample_sources::db {

struct NormalizedTagLabel {
  std::string display_label;
  std::string normalized_text;
};

// Splits at runs of Unicode White_Space and joins with single spaces; the
// normalized text lowers ASCII letters only. EmptyTagLabel when nothing is left.
std::expected<NormalizedTagLabel, SourceDbError> normalize_tag_label(std::string_view label);

}  // namespace ombrel_library::sample_sources::db
